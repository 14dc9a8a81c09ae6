#pragma once

#include "kit/BackgroundTask.h"
#include "model/Endpoint.h"
#include "providers/MountOrigins.h"
#include "ui/editor/SftpConfigSheet.h"
#include "ui/rclone/RcloneEndpointSheet.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace ordel {

class AppState;
class ElidedLabel;

/// The one-line editor of one side of a folder pair: the type, then either the local path with
/// its mount-origin badge and Browse, or a summary with the button that opens the type's sheet.
/// Shows what `setEndpoint` gives and reports each user change at once as the whole endpoint.
class EndpointField : public QWidget {
    Q_OBJECT
public:
    EndpointField(AppState& state, const Endpoint& endpoint, QWidget* parent = nullptr);

    /// Shows the endpoint; writes nothing back.
    void setEndpoint(const Endpoint& endpoint);
    const Endpoint& endpoint() const { return endpoint_; }

    /// The type entries offered, in order (smb only arrives from stored configuration).
    static QList<EndpointType> offeredTypes();

    QComboBox* typePicker() const { return type_; }
    QLineEdit* pathField() const { return path_; }
    QToolButton* mountBadge() const { return badge_; }
    QToolButton* browseButton() const { return browse_; }
    ElidedLabel* summary() const { return summary_; }
    QToolButton* configureButton() const { return configure_; }
    /// The SFTP sheet while it is open.
    SftpConfigSheet* sftpSheet() const { return sheet_; }
    /// The rclone sheet while it is open.
    RcloneEndpointSheet* rcloneSheet() const { return rcloneSheet_; }

    /// Picks a folder and records the share it lives on; the share lookup runs off the UI thread.
    void browseLocalFolder();
    void openSftpSheet();
    void openRcloneSheet();

signals:
    void endpointEdited(const Endpoint& endpoint);

private:
    void write(const Endpoint& endpoint);
    void refresh();
    void takeLocalFolder(const QString& folder);

    AppState& state_;
    Endpoint endpoint_;
    QComboBox* type_;
    QStackedWidget* rows_;
    QLineEdit* path_;
    QToolButton* badge_;
    QToolButton* browse_;
    ElidedLabel* summary_;
    QToolButton* configure_;
    QPointer<SftpConfigSheet> sheet_;
    QPointer<RcloneEndpointSheet> rcloneSheet_;
    BackgroundTask<std::optional<MountOrigin>> mountOriginLookup_{this, WorkPlace::ownThread};
};

} // namespace ordel
