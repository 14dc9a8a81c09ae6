/*
 * Shows and edits a job's name, group, notes, sync mode, options and connection counts per host.
 * Data goes round in a loop: a control's handler copies the job from edit_, changes one field and
 * hands the copy to setJob(), while jobChanged leads to refresh(), which writes the job back into
 * the controls. That way back must not set off the handlers, so it relies on signals that only the
 * user triggers or on blocked ones. The connection section is the one part built on demand,
 * whenever the job's hosts change. Its probe runs in the background, with detectingHost_ marking
 * the host being probed and holding off a second probe.
 */
#include "ui/editor/GeneralTab.h"

#include "app/AppState.h"
#include "app/EditorFormatting.h"
#include "app/JobEditRules.h"
#include "app/JobEditState.h"
#include "app/NetworkVolumes.h"
#include "kit/BusySpinner.h"
#include "kit/FormLayout.h"
#include "kit/KeptFocus.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/MultilineTextField.h"
#include "kit/NumberStepperField.h"
#include "kit/SegmentedControl.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "sftp/SFTPProvider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ordel {

namespace {

/// The highest number of connections the probe opens, and the port it uses without one.
constexpr int kProbeLimit = 20;

/// The width of a detect button: that of the wider of its faces, idle and probing.
int detectButtonWidth() {
    // Measured on a button that is never shown, with the localized texts, so the width follows the
    // language in use.
    QPushButton probe(localized("options.concurrency.detecting"));
    showBusy(&probe, true);
    const int probing = probe.sizeHint().width();
    showBusy(&probe, false);
    probe.setText(localized("options.concurrency.detect"));
    return std::max(probing, probe.sizeHint().width());
}

// Lets a cleared field be stored as absent instead of as an empty string.
std::optional<QString> noneWhenEmpty(const QString& value) {
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

// Each entry carries its enum value as item data. The handlers and showChoice() go by that value,
// so the order of the list can change without harm.
template <typename Enum, size_t N>
QComboBox* enumPicker(const char* name, const std::array<Enum, N>& values) {
    auto* picker = new QComboBox;
    picker->setObjectName(QString::fromLatin1(name));
    for (Enum value : values)
        picker->addItem(displayName(value), int(value));
    return picker;
}

/// Shows the stored value; a value the list does not hold shows no entry, and is not rewritten.
void showChoice(QComboBox* picker, int value) {
    const QSignalBlocker blocker(picker);
    // findData() gives -1 for an unknown value, and index -1 clears the selection.
    picker->setCurrentIndex(picker->findData(value));
}

// Blocks the stepper's signals, so that showing a value does not come back as an edit of the job.
void showValue(NumberStepperField* stepper, double value) {
    const QSignalBlocker blocker(stepper);
    if (stepper->value() != value)
        stepper->setValue(value);
}

// QLineEdit::setText() moves the cursor to the end and drops the undo history. Without the
// comparison, a refresh after a keystroke in the middle of a name would throw the cursor out of
// place.
void showText(QLineEdit* field, const QString& value) {
    if (field->text() != value)
        field->setText(value);
}

QCheckBox* switchBox(const char* name) {
    auto* toggle = new QCheckBox;
    toggle->setObjectName(QString::fromLatin1(name));
    return toggle;
}

} // namespace

// The three sections are built before the first refresh(), which writes to their controls without
// checking for null. The connection section is added by that refresh, if the job has hosts for it.
GeneralTab::GeneralTab(AppState& state, JobEditState& edit, QWidget* parent)
    : QWidget(parent), state_(state), edit_(edit) {
    auto* column = columnLayout(this);
    page_ = new FormPage(this);
    column->addWidget(page_);
    page_->form()->addSection(buildIdentity());
    page_->form()->addSection(buildSync());
    page_->form()->addSection(buildOptions());
    connect(&edit_, &JobEditState::jobChanged, this, &GeneralTab::refresh);
    connect(&state_, &AppState::configChanged, this, &GeneralTab::refresh);
    // The note under the options depends on which paths are network volumes, so it is worked out
    // again when volumes are resolved.
    connect(&NetworkVolumes::shared(), &NetworkVolumes::resolved, this, &GeneralTab::refresh);
    refresh();
}

FormSection* GeneralTab::buildIdentity() {
    auto* section = new FormSection;
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("general.name"));
    name_->setPlaceholderText(localized("editor.name.placeholder"));
    auto* groupRow = new QWidget;
    auto* groupLayout = rowLayout(groupRow, 8);
    group_ = new QLineEdit(groupRow);
    group_->setObjectName(QStringLiteral("general.group"));
    group_->setPlaceholderText(localized("group.none"));
    groupMenu_ = new QToolButton(groupRow);
    groupMenu_->setObjectName(QStringLiteral("general.groupMenu"));
    groupMenu_->setIcon(symbolIcon(QStringLiteral("folder")));
    groupMenu_->setToolTip(localized("group.menu"));
    groupMenu_->setAccessibleName(groupMenu_->toolTip());
    groupMenu_->setAutoRaise(true);
    groupMenu_->setPopupMode(QToolButton::InstantPopup);
    // Empty at first; refreshGroupMenu() fills it.
    groupMenu_->setMenu(new QMenu(groupMenu_));
    groupLayout->addWidget(group_, 1);
    groupLayout->addWidget(groupMenu_);
    notes_ = new MultilineTextField(QString(), localized("editor.notes.placeholder"), font(), 2);
    notes_->setObjectName(QStringLiteral("general.notes"));
    notes_->setMaximumHeight(multilineMinimumHeight(fontMetrics().lineSpacing(), 6));

    section->addField(localized("editor.name"), name_);
    section->addField(localized("editor.group"), groupRow);
    section->addField(localized("editor.notes"), notes_, {.labelAtTop = true});

    // QLineEdit emits textEdited for the user's typing but not for setText(), so showText() cannot
    // start a write. The name is stored as typed, even when empty, unlike the group and the notes.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& value) {
        SyncJob job = edit_.job();
        job.name = value;
        edit_.setJob(job);
    });
    connect(group_, &QLineEdit::textEdited, this, [this](const QString& value) {
        SyncJob job = edit_.job();
        job.group = noneWhenEmpty(value);
        edit_.setJob(job);
    });
    connect(notes_, &MultilineTextField::textEdited, this, [this](const QString& value) {
        SyncJob job = edit_.job();
        job.notes = noneWhenEmpty(value);
        edit_.setJob(job);
    });
    return section;
}

// Segments are added in the order of allSyncModes and allComparisonMethods, so a segment's index
// is also its position in the array. The handlers below and refresh() both convert by that
// position; adding a segment from elsewhere would shift the meaning of the ones after it.
FormSection* GeneralTab::buildSync() {
    sync_ = new FormSection(localized("editor.section.sync"));
    mode_ = new SegmentedControl;
    mode_->setObjectName(QStringLiteral("general.mode"));
    for (SyncMode mode : allSyncModes)
        mode_->addSegment(displayName(mode));
    comparison_ = new SegmentedControl;
    comparison_->setObjectName(QStringLiteral("general.comparison"));
    for (ComparisonMethod method : allComparisonMethods)
        comparison_->addSegment(displayName(method));
    sync_->addField(localized("editor.mode"), mode_, {.placement = FieldPlacement::farEnd});
    sync_->addField(localized("editor.comparison"), comparison_, {.placement = FieldPlacement::farEnd});
    connect(mode_, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        SyncJob job = edit_.job();
        job.syncMode = allSyncModes.at(size_t(index));
        edit_.setJob(job);
    });
    connect(comparison_, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        SyncJob job = edit_.job();
        job.comparison = allComparisonMethods.at(size_t(index));
        edit_.setJob(job);
    });
    return sync_;
}

FormSection* GeneralTab::buildOptions() {
    options_ = new FormSection(localized("options.title"));
    deletePolicy_ = enumPicker("general.deletePolicy", allDeletePolicies);
    symlinks_ = enumPicker("general.symlinks", allSymlinkModes);
    permissions_ = switchBox("general.permissions");
    ignoreErrors_ = switchBox("general.ignoreErrors");
    retry_ = new NumberStepperField(0, 0, 10, 1, QString(), Theme::spacing(44));
    retry_->setObjectName(QStringLiteral("general.retry"));
    // The row's control is this wrapper, holding the value in words and the stepper, so the
    // stepper is given its label directly.
    auto* timeout = new QWidget;
    auto* timeoutRow = rowLayout(timeout);
    timeoutLabel_ = styledLabel({}, TextStyle::body, Emphasis::primary, timeout);
    timeoutLabel_->setObjectName(QStringLiteral("general.timeoutLabel"));
    timeout_ = new NumberStepperField(0, 0, 600, 30, QString(), Theme::spacing(52), timeout);
    timeout_->setObjectName(QStringLiteral("general.timeout"));
    timeout_->setLabel(localized("options.timeout"));
    timeoutRow->addWidget(timeoutLabel_);
    timeoutRow->addWidget(timeout_);
    options_->addField(localized("options.deletePolicy"), deletePolicy_, {.placement = FieldPlacement::farEnd});
    options_->addField(localized("options.symlinks"), symlinks_, {.placement = FieldPlacement::farEnd});
    options_->addField(localized("options.permissions"), permissions_, {.placement = FieldPlacement::farEnd});
    options_->addField(localized("options.ignoreErrors"), ignoreErrors_, {.placement = FieldPlacement::farEnd});
    options_->addField(localized("options.retry"), retry_, {.placement = FieldPlacement::farEnd});
    options_->addField(localized("options.timeout"), timeout, {.placement = FieldPlacement::farEnd});

    // Runs an edit on the options of a fresh job copy and stores the result. The handlers capture
    // this helper by value because it is a local that is gone once buildOptions() returns.
    auto change = [this](auto apply) {
        SyncJob job = edit_.job();
        apply(job.options);
        edit_.setJob(job);
    };
    // activated comes from the user's choice and not from setCurrentIndex(), so refresh() does not
    // trigger it.
    connect(deletePolicy_, &QComboBox::activated, this, [this, change](int index) {
        change([&](SyncOptions& o) { o.deletePolicy = DeletePolicy(deletePolicy_->itemData(index).toInt()); });
    });
    connect(symlinks_, &QComboBox::activated, this, [this, change](int index) {
        change([&](SyncOptions& o) { o.symlinkMode = SymlinkMode(symlinks_->itemData(index).toInt()); });
    });
    // clicked, unlike toggled, is not emitted by setChecked().
    connect(permissions_, &QCheckBox::clicked, this,
            [change](bool on) { change([&](SyncOptions& o) { o.preservePermissions = on; }); });
    connect(ignoreErrors_, &QCheckBox::clicked, this,
            [change](bool on) { change([&](SyncOptions& o) { o.ignoreErrors = on; }); });
    connect(retry_, &NumberStepperField::valueWritten, this,
            [change](double value) { change([&](SyncOptions& o) { o.retryCount = qint64(value); }); });
    connect(timeout_, &NumberStepperField::valueWritten, this,
            [change](double value) { change([&](SyncOptions& o) { o.operationTimeout = value; }); });
    return options_;
}

// Brings the controls in line with the job. It can run in the middle of the user's typing, so it
// must neither store anything in the job nor disturb a field that already shows the right value.
void GeneralTab::refresh() {
    const SyncJob& job = edit_.job();
    showText(name_, job.name);
    showText(group_, job.group.value_or(QString()));
    notes_->setText(job.notes.value_or(QString()));
    refreshGroupMenu();
    {
        // These handlers listen to an index change, which setting the index in code can cause too.
        // Unblocked, a refresh would store the job again. The index is the position in the array:
        // the third mode gives 2.
        const QSignalBlocker modeBlocker(mode_);
        mode_->setCurrentIndex(int(std::find(allSyncModes.begin(), allSyncModes.end(), job.syncMode) -
                                   allSyncModes.begin()));
        const QSignalBlocker comparisonBlocker(comparison_);
        comparison_->setCurrentIndex(int(std::find(allComparisonMethods.begin(), allComparisonMethods.end(),
                                                   job.comparison) -
                                         allComparisonMethods.begin()));
    }
    sync_->setFooter(descriptionText(job.syncMode));

    const SyncOptions& options = job.options;
    showChoice(deletePolicy_, int(options.deletePolicy));
    showChoice(symlinks_, int(options.symlinkMode));
    {
        const QSignalBlocker permissions(permissions_);
        permissions_->setChecked(options.preservePermissions);
        const QSignalBlocker ignore(ignoreErrors_);
        ignoreErrors_->setChecked(options.ignoreErrors);
    }
    showValue(retry_, double(options.retryCount));
    const bool off = options.operationTimeout == 0;
    // A stored fraction is shown cut to whole seconds; a value that is not finite shows as off.
    const qint64 shownTimeout = truncatedSeconds(options.operationTimeout);
    // The cut value reaches the field alone: 90.5 is shown as 90 but stays 90.5 in the job until
    // the user changes the stepper.
    showValue(timeout_, double(shownTimeout));
    timeoutLabel_->setText(off ? localized("options.timeout.disabled")
                               : localized("options.timeout.value %lld", {shownTimeout}));
    Theme::apply(timeoutLabel_, TextStyle::body, off ? Emphasis::secondary : Emphasis::primary);
    // The check for network volumes is passed in as a function, so the rule itself does not depend
    // on NetworkVolumes.
    const bool note = needsTrashNote(job, [](const QString& path) { return NetworkVolumes::shared().isNetworkVolume(path); });
    options_->setFooter(note ? localized("options.deletePolicy.sftpNote") : QString());
    refreshConcurrency();
}

// Offers the groups found among the configuration's jobs, and hides the button when there are
// none.
void GeneralTab::refreshGroupMenu() {
    const QStringList names = JobGroup::groupNames(state_.config().jobs);
    groupMenu_->setVisible(!names.isEmpty());
    // Leaves the menu and its actions alone while the names are the same. On a first call without
    // names it stays empty, which does not show because the button is hidden.
    if (names == groupNames_)
        return;
    groupNames_ = names;
    QMenu* menu = groupMenu_->menu();
    menu->clear();
    auto choose = [this](std::optional<QString> group) {
        SyncJob job = edit_.job();
        job.group = std::move(group);
        edit_.setJob(job);
    };
    for (const QString& name : names)
        menu->addAction(name, this, [choose, name] { choose(name); });
    menu->addSeparator();
    // Stores an absent group, the same as clearing the text field.
    menu->addAction(localized("group.none"), this, [choose] { choose(std::nullopt); });
}

// Describes the wanted rows as a list of strings and rebuilds the section when that list differs
// from the one last built. Hosts "nas" and "web", of which "web" has an SFTP endpoint, give "nas"
// and "web|sftp"; if "nas" gains one too, its entry changes and the rebuilt row gets a detect
// button. A changed count leaves the list equal, so the stepper in use is not deleted under the
// user.
void GeneralTab::refreshConcurrency() {
    const SyncJob& job = edit_.job();
    QStringList shape;
    for (const QString& host : concurrencyHosts(job))
        shape << host + (sftpEndpointForHost(job, host) ? QStringLiteral("|sftp") : QString());
    if (shape != builtHosts_ || (!concurrency_ && !shape.isEmpty())) {
        // Recorded before the rebuild, also when the list is empty, so the next refresh compares
        // with what is now on screen.
        builtHosts_ = shape;
        rebuildConcurrency();
    }
    if (!concurrency_)
        return;
    for (const QString& host : concurrencyHosts(job)) {
        if (NumberStepperField* stepper = threadStepper(host))
            showValue(stepper, double(hostThreadCount(job, host)));
        if (QPushButton* detect = detectButton(host)) {
            // An empty detectingHost_ equals no host, so without a running probe this is false for
            // each row.
            const bool probing = detectingHost_ == host;
            detect->setText(localized(probing ? "options.concurrency.detecting" : "options.concurrency.detect"));
            showBusy(detect, probing);
            // One probe at a time; the pressed button keeps the focus, so a key meant for it
            // reaches no other host's count.
            setEnabledKeepingFocus(detect, !detectingHost_, detect->parentWidget());
        }
    }
}

// Deletes the old section with its steppers and buttons, then builds one row per host. The pointer
// is cleared right away because the early return for a job without hosts would otherwise leave it
// dangling for threadStepper() and detectButton().
void GeneralTab::rebuildConcurrency() {
    delete concurrency_;
    concurrency_ = nullptr;
    const SyncJob& job = edit_.job();
    const QStringList hosts = concurrencyHosts(job);
    if (hosts.isEmpty())
        return;
    concurrency_ = new FormSection(localized("options.concurrency"));
    concurrency_->setObjectName(QStringLiteral("general.concurrency"));
    // Every row keeps the room of a detect button once one has one, so the steppers stand in one
    // column and stay put when a probe changes the button's face.
    const bool anyDetect = std::any_of(hosts.begin(), hosts.end(),
                                       [&job](const QString& host) { return sftpEndpointForHost(job, host).has_value(); });
    // With a button width of 90 and a row spacing of 10, a row without a button gets 100 of empty
    // room instead.
    const int detectWidth = anyDetect ? detectButtonWidth() : 0;
    for (const QString& host : hosts) {
        auto* controls = new QWidget;
        auto* row = rowLayout(controls, 10);
        auto* stepper = new NumberStepperField(double(hostThreadCount(job, host)), 1, 50, 1, QString(),
                                               Theme::spacing(44), controls);
        // The prefix and host form the key by which threadStepper() finds this widget again;
        // detectButton() does the same with its own prefix. Change them together.
        stepper->setObjectName(QStringLiteral("general.threads:") + host);
        stepper->setLabel(host);
        row->addWidget(stepper);
        // The host is captured by value, as the handler outlives the loop and its list. The job is
        // read again when the value is written, so edits made since the build are kept.
        connect(stepper, &NumberStepperField::valueWritten, this, [this, host](double value) {
            SyncJob changed = edit_.job();
            // insert() replaces a count already stored for the host.
            changed.options.hostThreads.insert(host, qint64(value));
            edit_.setJob(changed);
        });
        if (sftpEndpointForHost(job, host)) {
            auto* detect = new QPushButton(localized("options.concurrency.detect"), controls);
            detect->setObjectName(QStringLiteral("general.detect:") + host);
            // Keeps Enter in a dialog from pressing this button and starting a probe.
            detect->setAutoDefault(false);
            detect->setFixedWidth(detectWidth);
            row->addWidget(detect);
            connect(detect, &QPushButton::clicked, this, [this, host] { detectConcurrency(host); });
        } else if (anyDetect) {
            // A layout puts no spacing beside a spacer: it is counted in.
            row->addSpacing(row->spacing() + detectWidth);
        }
        concurrency_->addField(host, controls, {.placement = FieldPlacement::farEnd}).row->setToolTip(host);
    }
    page_->form()->addSection(concurrency_);
}

// Searches by object name instead of keeping pointers, which a rebuild would leave stale. Null
// when there is no section or no row for the host, so callers check the result.
NumberStepperField* GeneralTab::threadStepper(const QString& host) const {
    return concurrency_ ? concurrency_->findChild<NumberStepperField*>(QStringLiteral("general.threads:") + host)
                        : nullptr;
}

// Also null for a host that has a row but no SFTP endpoint.
QPushButton* GeneralTab::detectButton(const QString& host) const {
    return concurrency_ ? concurrency_->findChild<QPushButton*>(QStringLiteral("general.detect:") + host) : nullptr;
}

// Probes how many connections a host accepts and stores the number as its count. Does nothing when
// the job has no SFTP endpoint for the host or while another probe is running.
void GeneralTab::detectConcurrency(const QString& host) {
    const std::optional<Endpoint> endpoint = sftpEndpointForHost(edit_.job(), host);
    if (!endpoint || detectingHost_)
        return;
    // Set before the refresh, which reads it to show this button as busy and disable the detect
    // buttons.
    detectingHost_ = host;
    refreshConcurrency();
    // Connections are opened off the UI thread and closed when the tab goes; the count is kept
    // only while the editor still probes the same server with the same login.
    probe_.start(
        [probed = *endpoint](std::stop_token stop) {
            // Works on a copy of the endpoint taken at the start, so edits during the probe do not
            // reach the background thread. Without a stored login method the agent is used, and
            // the stop token lets the probe be ended early.
            return SFTPProvider::detectMaxConcurrency(probed.sftpHost.value_or(QString()),
                                                      int(probed.effectiveSftpPort()),
                                                      probed.sftpUsername.value_or(QString()),
                                                      probed.sftpAuthMethod.value_or(SFTPAuth::agent()), kProbeLimit, stop);
        },
        [this, host, probed = *endpoint](Attempt<int> count) {
            // Cleared first and whatever the outcome, so a failed probe does not block later ones
            // and a refresh caused by setJob() below already sees it as finished.
            detectingHost_.reset();
            // Looked up again because the job may have changed meanwhile. If the host is gone
            // there is no endpoint, and the count is dropped.
            const std::optional<Endpoint> now = sftpEndpointForHost(edit_.job(), host);
            const bool sameLogin = now && now->sftpUsername == probed.sftpUsername &&
                                   now->sftpAuthMethod == probed.sftpAuthMethod;
            if (sameLogin && std::holds_alternative<int>(count)) {
                // Starts from the job as it is now, not as it was when the probe began, so edits
                // made while waiting survive.
                SyncJob job = edit_.job();
                job.options.hostThreads.insert(host, qint64(std::get<int>(count)));
                edit_.setJob(job);
            }
            // Needed even when no count was stored: it gives the button its idle face back and
            // enables the detect buttons again.
            refreshConcurrency();
        });
}

} // namespace ordel
