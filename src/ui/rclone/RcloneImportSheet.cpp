/*
 * Works in two stages behind one action button: while `candidates_` is unset the button reads the
 * file, afterwards it saves the ticked remotes. The read runs in a background task, and its result
 * is turned into one row per candidate, built once and from then on only updated. `refresh`
 * derives rows, button, progress and error from the state fields, so a method changes those fields
 * first and calls it afterwards. Saving walks the candidates by index, with the callback of one
 * save starting the next, and `reading_` stays set throughout to block a second start.
 */
#include "ui/rclone/RcloneImportSheet.h"

#include "app/AppState.h"
#include "kit/BusySpinner.h"
#include "kit/ElidedCheckBox.h"
#include "kit/ElidedLabel.h"
#include "kit/FormLayout.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "rclone/RcloneBridge.h"
#include "ui/rclone/RcloneUi.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

using RcloneConfigImport::Candidate;
using RcloneConfigImport::Encryption;

SheetOptions importOptions() {
    return {.title = localized("rclone.import.title"),
            .cancelLabel = localized("action.cancel"),
            .actionLabel = localized("rclone.import.open"),
            .scrollable = true,
            .fitsContent = true};
}

/// How far in from a checkbox's leading edge its text begins.
int checkBoxTextOffset(const QCheckBox* box) {
    // The style decides how wide the box and its gap are, so the offset is asked of the style and
    // not fixed as a number. `initFrom` gives the option the widget's own font, direction and
    // state to measure with.
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left();
}

QString withTilde(const QString& path) {
    const QString home = QDir::homePath();
    // The slash belongs to the test: with home `/home/me`, `/home/me/rclone.conf` becomes
    // `~/rclone.conf`, while `/home/me2/rclone.conf` stays whole. `mid` cuts only the home part,
    // so the slash after it is kept.
    return path.startsWith(home + u'/') ? u'~' + path.mid(home.size()) : path;
}

} // namespace

// `encryption_` is worked out from `path_`, not from `path`, which has been moved from by then.
// This relies on `path_` being declared before `encryption_` in the class.
RcloneImportSheet::RcloneImportSheet(QWidget* parent, AppState& state, QString path)
    : SheetContainer(parent, importOptions(), [this] { cancel(); },
                     [this] { candidates_ ? importChosen() : read(); }),
      state_(state), path_(std::move(path)), encryption_(RcloneConfigImport::encryption(path_)) {
    setObjectName(QStringLiteral("rclone.import"));
    auto* content = contentLayout();
    content->setSpacing(Theme::spacing(14));
    auto* location = new ElidedLabel(withTilde(path_));
    location->setObjectName(QStringLiteral("rclone.import.file"));
    location->setFont(Theme::monospaceFont());
    Theme::setEmphasis(location, Emphasis::secondary);
    content->addWidget(location);

    auto* section = new FormSection(localized("rclone.import.encrypted"), localized("rclone.import.encrypted.footer"));
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("rclone.import.password"));
    password_->setEchoMode(QLineEdit::Password);
    // `textEdited` reaches `refresh` so that the action button becomes usable with the first
    // character of the password and is disabled again when the field is emptied.
    connect(password_, &QLineEdit::textEdited, this, &RcloneImportSheet::refresh);
    section->addField(localized("endpoint.password"), password_);
    passwordSection_ = section;
    passwordSection_->setVisible(encryption_ == Encryption::encrypted);
    content->addWidget(passwordSection_);

    // Stays empty until `showCandidates` fills it, and holds the list's place between the password
    // and the progress line.
    auto* listHolder = new QWidget;
    listArea_ = columnLayout(listHolder);
    content->addWidget(listHolder);

    progress_ = new BusyLabel(QString());
    content->addWidget(progress_);
    errorLabel_ = styledLabel({}, TextStyle::body);
    errorLabel_->setObjectName(QStringLiteral("rclone.import.error"));
    errorLabel_->setWordWrap(true);
    Theme::setForeground(errorLabel_, Theme::color(SystemColor::red));
    content->addWidget(errorLabel_);
    refresh();
}

void RcloneImportSheet::showEvent(QShowEvent* event) {
    SheetContainer::showEvent(event);
    // A widget can be shown more than once, for instance after being hidden; the flag keeps a
    // later show from starting another read.
    if (started_)
        return;
    started_ = true;
    // An encrypted file waits for its password; any other is read at once.
    if (encryption_ != Encryption::encrypted)
        read();
}

QSet<QString> RcloneImportSheet::existingNames() const {
    QSet<QString> names;
    for (const RcloneRemote& remote : state_.config().rcloneRemotes)
        names.insert(remote.name);
    return names;
}

QString RcloneImportSheet::errorText() const {
    return error_.value_or(QString());
}

bool RcloneImportSheet::isSupported(const Candidate& candidate) const {
    return supportedTypes_.contains(candidate.type);
}

// The order of the checks sets which reason wins: a name already taken comes before an unsupported
// type, and both come before a missing wrapped remote.
QString RcloneImportSheet::caption(const Candidate& candidate) const {
    const QSet<QString> existing = existingNames();
    if (existing.contains(candidate.name))
        return localized("rclone.import.exists");
    if (!isSupported(candidate))
        return unsupportedRcloneTypeText(candidate.type);
    const QString display = RcloneRemote::typeDisplayName(candidate.type);
    const auto wrapped = RcloneConfigImport::wrappedRemoteName(candidate.parameters);
    // With `secret` wrapping `box`, the note shows while `box` is neither ticked nor configured.
    // Ticking `box` runs `refresh`, which asks for the captions again, and the note goes.
    if (wrapped && !chosen_.contains(*wrapped) && !existing.contains(*wrapped))
        return display + QStringLiteral(" · ") + localized("rclone.import.needs %@", {*wrapped});
    return remoteSubtitle(candidate.type, candidate.parameters);
}

// Takes the name as it is, without checking that it can be imported; `importFrom` does that check
// before it saves.
void RcloneImportSheet::setChosen(const QString& name, bool on) {
    if (on)
        chosen_.insert(name);
    else
        chosen_.remove(name);
    refresh();
}

void RcloneImportSheet::read() {
    // The empty password is refused here as well as in `refresh`, so a call that does not come
    // from the button cannot start a pointless read.
    if (reading_ || (encryption_ == Encryption::encrypted && password_->text().isEmpty()))
        return;
    reading_ = true;
    error_.reset();
    refresh();
    // Copied here because the widget and the members must not be touched from the task's thread.
    const QString path = path_, password = password_->text();
    readTask_.start(
        [path, password](std::stop_token) {
            return FileRead{RcloneConfigImport::parseRcloneConfig(path, password), rcloneBackendTypes()};
        },
        [this](Attempt<FileRead> read) {
            reading_ = false;
            if (auto* failure = std::get_if<QString>(&read)) {
                // `candidates_` stays unset after a failure, so the button still means read and
                // another password can be tried.
                error_ = *failure;
            } else {
                auto& [candidates, supportedTypes] = std::get<FileRead>(read);
                candidates_ = std::move(candidates);
                supportedTypes_ = std::move(supportedTypes);
                chosen_.clear();
                const QSet<QString> existing = existingNames();
                // Everything importable starts out ticked. The supported types must be stored
                // before this loop, since `isSupported` looks them up.
                for (const Candidate& candidate : *candidates_)
                    if (!existing.contains(candidate.name) && isSupported(candidate))
                        chosen_.insert(candidate.name);
                showCandidates();
            }
            refresh();
        });
}

void RcloneImportSheet::showCandidates() {
    passwordSection_->hide();
    // From here on the button imports, because `candidates_` is set.
    if (auto* action = actionButton())
        action->setText(localized("rclone.import.action"));
    auto* section = new FormSection(localized("rclone.import.choose"), localized("rclone.import.footer"));
    if (candidates_->empty())
        section->addRow(styledLabel(localized("rclone.import.none"), TextStyle::body, Emphasis::secondary));
    for (const Candidate& candidate : *candidates_) {
        auto* row = new QWidget;
        auto* column = columnLayout(row, 1);
        auto* box = new ElidedCheckBox(candidate.name);
        box->setObjectName(QStringLiteral("rclone.import.candidate"));
        auto* label = new ElidedLabel;
        label->setObjectName(QStringLiteral("rclone.import.caption"));
        Theme::apply(label, TextStyle::caption, Emphasis::secondary);
        // The caption stands under the name, not under the box.
        label->setContentsMargins(checkBoxTextOffset(box), 0, 0, 0);
        connect(box, &QCheckBox::toggled, this, [this, name = candidate.name](bool on) { setChosen(name, on); });
        column->addWidget(box);
        column->addWidget(label);
        section->addRow(row);
        // Appended in candidate order, one row for each, also for those that cannot be chosen:
        // `refresh` pairs row and candidate by index alone.
        rows_.append({box, label});
    }
    listArea_->addWidget(section);
}

void RcloneImportSheet::refresh() {
    const QSet<QString> existing = existingNames();
    for (qsizetype i = 0; candidates_ && i < rows_.size(); ++i) {
        const Candidate& candidate = (*candidates_)[size_t(i)];
        auto [box, label] = rows_[i];
        // Without the blocker `setChecked` would emit `toggled`, which calls `setChosen` and so
        // `refresh` again in the middle of this loop.
        const QSignalBlocker blocker(box);
        box->setChecked(chosen_.contains(candidate.name));
        box->setEnabled(!existing.contains(candidate.name) && isSupported(candidate));
        label->setFullText(caption(candidate));
    }
    bool disabled = reading_;
    // Once the list is there, the button needs at least one ticked name. Before that only an
    // encrypted file with an empty password holds it back.
    if (!disabled && candidates_)
        disabled = chosen_.isEmpty();
    else if (!disabled)
        disabled = encryption_ == Encryption::encrypted && password_->text().isEmpty();
    setActionDisabled(disabled);
    progress_->label()->setText(localized(importing_ ? "rclone.import.saving" : "rclone.import.reading"));
    progress_->setVisible(reading_);
    errorLabel_->setVisible(!reading_ && error_.has_value());
    errorLabel_->setText(errorText());
}

void RcloneImportSheet::importChosen() {
    if (!candidates_ || reading_)
        return;
    reading_ = true;
    importing_ = true;
    cancelRequested_ = false;
    refresh();
    importFrom(0, 0);
}

// Saves the first importable candidate from `index` on and goes on from its callback. `imported`
// counts finished saves and is passed along rather than stored, so a new run starts again from
// zero.
void RcloneImportSheet::importFrom(size_t index, int imported) {
    if (cancelRequested_)
        return endCancelledImport(imported);
    const std::vector<Candidate>& candidates = *candidates_;
    // Asked anew at each step, so names configured in the meantime are passed over. That also lets
    // a run repeated after a failure start from index 0 without saving those remotes twice.
    const QSet<QString> existing = existingNames();
    auto skipped = [&](const Candidate& candidate) {
        return !chosen_.contains(candidate.name) || existing.contains(candidate.name) || !isSupported(candidate);
    };
    while (index < candidates.size() && skipped(candidates[index]))
        ++index;
    if (index >= candidates.size()) {
        dismiss();
        return;
    }
    const Candidate& candidate = candidates[index];
    const RcloneRemote remote{QUuid::createUuid(), candidate.name, candidate.type};
    state_.saveRcloneRemote(remote, candidate.parameters, this,
                            [this, index, imported](const std::optional<QString>& failure) {
                                // A failed save adds nothing to the count. If Cancel comes during
                                // the second save, the sheet reports 1 when that save fails and 2
                                // when it succeeds, the latter through the check at the top of
                                // `importFrom`.
                                if (failure && cancelRequested_)
                                    return endCancelledImport(imported);
                                if (failure) {
                                    // The sheet stays open with its ticks, so the import can be
                                    // started again.
                                    reading_ = importing_ = false;
                                    error_ = *failure;
                                    refresh();
                                    return;
                                }
                                importFrom(index + 1, imported + 1);
                            });
}

void RcloneImportSheet::endCancelledImport(int imported) {
    emit importCancelled(imported);
    dismiss();
}

void RcloneImportSheet::cancel() {
    if (importing_) {
        // A save under way cannot be called back: the sheet goes from sight now and closes once
        // that save has ended, so the count it reports is what really was saved.
        cancelRequested_ = true;
        hide();
        return;
    }
    close();
}

} // namespace ordel
