/*
 * Edits which rclone remote and path an endpoint uses, and offers a connection test for them. The
 * sheet works on its own copy of the endpoint: user input goes through apply, which stores the
 * change and reports it to the owner, while setEndpoint takes changes from outside and does not
 * report them. Both drop the last test outcome, since it belonged to the earlier values. The
 * picker is refilled whenever the configuration changes or the supported backend types become
 * known.
 */
#include "ui/rclone/RcloneEndpointSheet.h"

#include "app/AppState.h"
#include "app/EditorFormatting.h"
#include "app/RcloneConfigImport.h"
#include "app/RcloneConnectionTest.h"
#include "kit/FormLayout.h"
#include "kit/Layouts.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneResolution.h"
#include "ui/rclone/RcloneUi.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include <algorithm>

namespace ordel {

namespace {

SheetOptions endpointOptions() {
    return {.title = localized("endpoint.rclone.title"), .cancelLabel = localized("action.close")};
}

} // namespace

RcloneEndpointSheet::RcloneEndpointSheet(QWidget* parent, AppState& state, Endpoint endpoint,
                                         std::function<void(const Endpoint&)> changed,
                                         std::function<void()> openSettings)
    : SheetContainer(parent, endpointOptions(), [this] { close(); }), state_(state), endpoint_(std::move(endpoint)),
      changed_(std::move(changed)), openSettings_(std::move(openSettings)) {
    setObjectName(QStringLiteral("rclone.endpoint"));
    auto* remoteRow = new QWidget;
    auto* line = rowLayout(remoteRow, 8);
    picker_ = new QComboBox;
    picker_->setObjectName(QStringLiteral("rclone.endpoint.remote"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* manage = new QPushButton(localized("endpoint.rclone.manage"));
    manage->setObjectName(QStringLiteral("rclone.endpoint.manage"));
    manage->setAutoDefault(false);
    line->addWidget(picker_);
    line->addWidget(manage);
    line->addStretch(1);
    path_ = new QLineEdit(endpoint_.path);
    path_->setObjectName(QStringLiteral("rclone.endpoint.path"));
    path_->setPlaceholderText(QStringLiteral("backup/mac"));
    auto* form = new Form;
    FormSection* section = form->addSection(localized("endpoint.rclone.where"), localized("endpoint.rclone.footer"));
    section->addField(localized("endpoint.rclone.remote"), remoteRow);
    section->addField(localized("endpoint.path"), path_);
    test_ = new ConnectionTestRow(QStringLiteral("rclone.endpoint.test"), [this] { return connectionTest(); });
    form->addWidget(test_);
    contentLayout()->addWidget(form);

    // `activated` comes from the user's choice alone, so refilling the picker is not taken for an
    // edit. The first row carries an empty name, which is stored as no remote.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        Endpoint next = endpoint_;
        const QString name = picker_->itemData(index).toString();
        next.rcloneRemote = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
        apply(next);
    });
    // `textEdited` is not sent for setText, so setEndpoint can update the field without calling
    // apply.
    connect(path_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        Endpoint next = endpoint_;
        next.path = typed;
        apply(next);
    });
    connect(manage, &QPushButton::clicked, this, [this] {
        if (openSettings_)
            openSettings_();
    });
    connect(&state_, &AppState::configChanged, this, &RcloneEndpointSheet::fillPicker);
    fillPicker();
    refresh();
    // Until the answer arrives, and also if asking fails, supportedTypes_ stays unset and
    // fillPicker offers each remote as usable.
    typesTask_.start([](std::stop_token) { return rcloneBackendTypes(); }, [this](const Attempt<QSet<QString>>& asked) {
        if (auto* types = std::get_if<QSet<QString>>(&asked)) {
            supportedTypes_ = *types;
            fillPicker();
        }
    });
}

void RcloneEndpointSheet::fillPicker() {
    std::vector<RcloneRemote> remotes = state_.config().rcloneRemotes;
    // Sorts a copy, so the configuration keeps its own order.
    std::stable_sort(remotes.begin(), remotes.end(),
                     [](const RcloneRemote& a, const RcloneRemote& b) { return standardNameLess(a.name, b.name); });
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    picker_->addItem(localized("rclone.crypt.remote.choose"), QString());
    auto* model = qobject_cast<QStandardItemModel*>(picker_->model());
    for (const RcloneRemote& remote : remotes) {
        if (!supportedTypes_ || supportedTypes_->contains(remote.type)) {
            picker_->addItem(symbolIcon(remote.iconName()), remote.name, remote.name);
            continue;
        }
        // Listed with the reason, so the remote from Settings is not simply missing here.
        picker_->addItem(symbolIcon(remote.iconName()),
                         remote.name + QStringLiteral(" · ") + unsupportedRcloneTypeText(remote.type), remote.name);
        // The row just added is the last one. Disabled, it cannot be chosen by the user, but the
        // selection below can still show it when it is the stored remote.
        model->item(picker_->count() - 1)->setEnabled(false);
    }
    // A stored name that matches no remote selects nothing, and stays stored.
    const QString stored = endpoint_.rcloneRemote.value_or(QString());
    // findData gives -1 for an unknown name, which clears the selection; row 0 is the prompt to
    // choose.
    picker_->setCurrentIndex(stored.isEmpty() ? 0 : picker_->findData(stored));
}

void RcloneEndpointSheet::setEndpoint(const Endpoint& endpoint) {
    if (endpoint == endpoint_)
        return;
    endpoint_ = endpoint;
    // Setting equal text again would move the cursor to the end while the user is typing.
    if (path_->text() != endpoint_.path)
        path_->setText(endpoint_.path);
    fillPicker();
    test_->clearOutcome();
    refresh();
}

// The new value is stored before the owner is told, so if the owner answers by calling setEndpoint
// with the same endpoint, that call returns at once and no loop starts.
void RcloneEndpointSheet::apply(Endpoint endpoint) {
    if (endpoint == endpoint_)
        return;
    endpoint_ = std::move(endpoint);
    test_->clearOutcome();
    if (changed_)
        changed_(endpoint_);
    refresh();
}

// The test gets copies of the name, path and remotes, so edits made while it runs do not affect
// it. If the path changes from "a" to "b" meanwhile, the snapshot no longer equals endpoint_ and
// `ended` returns false.
ConnectionTestRow::Run RcloneEndpointSheet::connectionTest() const {
    const Endpoint snapshot = endpoint_;
    const std::vector<RcloneRemote> remotes = state_.config().rcloneRemotes;
    return {.test = [name = snapshot.rcloneRemote.value_or(QString()), path = snapshot.path,
                     remotes](std::stop_token stop) { return testRcloneEndpoint(name, path, remotes, stop); },
            // A result for a remote or path no longer shown is dropped.
            .ended = [this, snapshot] { return endpoint_ == snapshot; }};
}

// A test needs a remote; an empty path does not prevent it.
void RcloneEndpointSheet::refresh() { test_->setTestable(!endpoint_.rcloneRemote.value_or(QString()).isEmpty()); }

} // namespace ordel
