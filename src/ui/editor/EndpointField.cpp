/*
 * Shows one endpoint as a type picker beside either a path row or a summary row, and turns user
 * input into changed copies of that endpoint. The value in endpoint_ is what the widgets are drawn
 * from. Input from the widgets, the folder picker and the sheets goes through write, which stores,
 * redraws and then emits endpointEdited; values from outside come through setEndpoint, which
 * redraws and passes them to an open sheet without emitting. A picked folder is written at once,
 * and its mount origin follows in a second write when the lookup ends.
 */
#include "ui/editor/EndpointField.h"

#include "app/EditorFormatting.h"
#include "kit/ElidedLabel.h"
#include "kit/FilePickers.h"
#include "kit/Layouts.h"
#include "kit/SymbolButton.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"
#include "ui/settings/SettingsWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>

namespace ordel {

namespace {

// SMB counts as local since both are edited as a path; refresh picks the row by this, and a late
// lookup result is dropped when it no longer holds.
bool isLocalKind(EndpointType type) { return type == EndpointType::local || type == EndpointType::smb; }

} // namespace

// The order is also the picker's index order: refresh finds the current entry with indexOf on this
// list, which gives -1, no entry, for smb.
QList<EndpointType> EndpointField::offeredTypes() {
    return {EndpointType::local, EndpointType::sftp, EndpointType::rclone};
}

EndpointField::EndpointField(AppState& state, const Endpoint& endpoint, QWidget* parent)
    : QWidget(parent), state_(state), endpoint_(endpoint) {
    auto* row = rowLayout(this, 6);

    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("endpoint.type"));
    type_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (EndpointType type : offeredTypes())
        type_->addItem(displayName(type), int(type));
    row->addWidget(type_);

    rows_ = new QStackedWidget(this);
    auto* local = new QWidget(rows_);
    auto* localRow = rowLayout(local, 6);
    path_ = new QLineEdit(local);
    path_->setObjectName(QStringLiteral("endpoint.path"));
    path_->setFont(Theme::monospaceFont());
    localRow->addWidget(path_, 1);
    badge_ = new QToolButton(local);
    badge_->setObjectName(QStringLiteral("endpoint.mountOrigin"));
    badge_->setIcon(symbolIcon(QStringLiteral("network"), Theme::foreground(Emphasis::secondary)));
    badge_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    badge_->setAutoRaise(true);
    badge_->setFocusPolicy(Qt::NoFocus);
    badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Theme::apply(badge_, TextStyle::caption, Emphasis::secondary);
    localRow->addWidget(badge_);
    browse_ = symbolButton(QStringLiteral("folder"), QStringLiteral("endpoint.browse"), localized("action.browse"), local);
    localRow->addWidget(browse_);
    rows_->addWidget(local);

    auto* remote = new QWidget(rows_);
    auto* remoteRow = rowLayout(remote, 6);
    summary_ = new ElidedLabel(remote);
    summary_->setObjectName(QStringLiteral("endpoint.summary"));
    summary_->setFont(Theme::monospaceFont());
    remoteRow->addWidget(summary_, 1);
    configure_ = symbolButton(QStringLiteral("gearshape"), QStringLiteral("endpoint.configure"), {}, remote);
    remoteRow->addWidget(configure_);
    rows_->addWidget(remote);
    row->addWidget(rows_, 1);

    // activated fires for a user's choice and not for setCurrentIndex. The copy keeps the other
    // fields, so a path typed earlier is still there after switching to SFTP and back.
    connect(type_, &QComboBox::activated, this, [this](int index) {
        Endpoint changed = endpoint_;
        changed.type = EndpointType(type_->itemData(index).toInt());
        write(changed);
    });
    // textEdited stays silent on setText, so refresh can fill the field without causing a write.
    // The stored mountOrigin is left alone here; refresh asks validMountOrigin whether to show it.
    connect(path_, &QLineEdit::textEdited, this, [this](const QString& text) {
        Endpoint changed = endpoint_;
        changed.path = text;
        write(changed);
    });
    connect(browse_, &QToolButton::clicked, this, &EndpointField::browseLocalFolder);
    connect(configure_, &QToolButton::clicked, this, [this] {
        if (endpoint_.type == EndpointType::sftp)
            openSftpSheet();
        else if (endpoint_.type == EndpointType::rclone)
            openRcloneSheet();
    });
    refresh();
}

void EndpointField::setEndpoint(const Endpoint& endpoint) {
    if (endpoint == endpoint_)
        return;
    endpoint_ = endpoint;
    refresh();
    // An open sheet holds its own copy of the endpoint, so it has to be told of the new one.
    if (sheet_)
        sheet_->setEndpoint(endpoint_);
    if (rcloneSheet_)
        rcloneSheet_->setEndpoint(endpoint_);
}

void EndpointField::write(const Endpoint& endpoint) {
    // An equal value ends here, so it causes neither a redraw nor a signal.
    if (endpoint == endpoint_)
        return;
    // Stored and shown before the signal: a receiver that answers by calling setEndpoint with the
    // same value then returns at its equality check instead of looping.
    endpoint_ = endpoint;
    refresh();
    emit endpointEdited(endpoint_);
}

void EndpointField::refresh() {
    const QSignalBlocker blocker(type_);
    // An SMB side stored in the configuration matches no entry: no entry is shown as chosen.
    type_->setCurrentIndex(int(offeredTypes().indexOf(endpoint_.type)));
    const bool local = isLocalKind(endpoint_.type);
    rows_->setCurrentIndex(local ? 0 : 1);
    if (local) {
        // While the user types, write comes back here with the text already in the field. Setting
        // it again would throw the cursor to the end and clear the undo history.
        if (path_->text() != endpoint_.path)
            path_->setText(endpoint_.path);
        const std::optional<MountOrigin> origin = endpoint_.validMountOrigin();
        badge_->setVisible(origin.has_value());
        if (origin) {
            const QString name = serverDisplayName(*origin);
            badge_->setText(name);
            badge_->setToolTip(localized("endpoint.mountOrigin.help %@", {name}));
        }
        return;
    }
    // For SFTP, configured decides just the emphasis, since sftpSummary gives the text either way;
    // an rclone side without a remote shows the configure prompt instead.
    const bool sftp = endpoint_.type == EndpointType::sftp;
    const bool configured = sftp ? endpoint_.sftpHost && !endpoint_.sftpHost->isEmpty()
                                 : endpoint_.rcloneRemote && !endpoint_.rcloneRemote->isEmpty();
    summary_->setFullText(sftp ? sftpSummary(endpoint_)
                               : configured ? endpoint_.displayString()
                                            : localized("endpoint.rclone.configure"));
    Theme::apply(summary_, TextStyle::body, configured ? Emphasis::primary : Emphasis::secondary);
    // Set again after the text style, so the summary ends up in the monospace font.
    summary_->setFont(Theme::monospaceFont());
    const QString help = localized(sftp ? QStringLiteral("endpoint.sftp.configure") : QStringLiteral("endpoint.rclone.configure"));
    configure_->setToolTip(help);
    configure_->setAccessibleName(help);
}

void EndpointField::browseLocalFolder() {
    chooseFolder(this, [this](const QString& folder) { takeLocalFolder(folder); });
}

// When the same folder is picked again, the write does nothing but the lookup still runs, which
// renews the origin.
void EndpointField::takeLocalFolder(const QString& folder) {
    Endpoint changed = endpoint_;
    changed.path = folder;
    write(changed);
    // The share lookup may hang on a dead mount: off the UI thread, and applied only while the
    // field still shows the folder it was made for.
    mountOriginLookup_.start([folder](std::stop_token) { return mountOriginForPath(folder); },
                             [this, folder](Attempt<std::optional<MountOrigin>> found) {
                                 // A failed lookup leaves the stored origin as it was. A
                                 // successful one that found no share holds an empty optional, and
                                 // that clears the origin.
                                 const auto* origin = std::get_if<std::optional<MountOrigin>>(&found);
                                 if (!origin || endpoint_.path != folder || !isLocalKind(endpoint_.type))
                                     return;
                                 // Starts from the current endpoint, not from the copy made before
                                 // the lookup, so edits made in the meantime survive.
                                 Endpoint withOrigin = endpoint_;
                                 withOrigin.mountOrigin = *origin;
                                 write(withOrigin);
                             });
}

void EndpointField::openSftpSheet() {
    // At most one sheet at a time. The QPointer turns null when the sheet is destroyed, and the
    // next call opens a new one.
    if (sheet_)
        return;
    sheet_ = new SftpConfigSheet(this, state_, endpoint_);
    connect(sheet_, &SftpConfigSheet::endpointEdited, this, [this](const Endpoint& endpoint) { write(endpoint); });
    sheet_->present();
}

void EndpointField::openRcloneSheet() {
    if (rcloneSheet_)
        return;
    // Captured on its own so that the settings callback does not reach through this field.
    AppState& state = state_;
    rcloneSheet_ = new RcloneEndpointSheet(
        this, state_, endpoint_, [this](const Endpoint& endpoint) { write(endpoint); },
        [&state] { SettingsWindow::showShared(state); });
    rcloneSheet_->present();
}

} // namespace ordel
