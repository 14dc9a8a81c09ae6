#pragma once

#include "kit/BackgroundTask.h"
#include "model/OrdelConfig.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QPushButton;

namespace ordel {

class AppState;

/// The rclone tab of the Settings window: the configured remotes sorted by name, each with its
/// type and summary, and the commands that create, edit, import and delete them. It follows
/// `AppState::config` and changes remotes only through `AppState`.
class RcloneSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit RcloneSettingsTab(AppState& state, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    /// What the last import stopped by Cancel saved; hidden otherwise.
    QLabel* importNotice() const { return importNotice_; }
    /// The remotes in the order shown.
    std::vector<RcloneRemote> sortedRemotes() const;
    std::optional<RcloneRemote> selectedRemote() const;
    /// The subtitle a row shows (type, then the summary of its stored parameters).
    QString subtitle(const RcloneRemote& remote) const;

    void openEditor(const std::optional<RcloneRemote>& remote);
    void chooseImportFile();
    void openImport(const QString& path);
    /// Refused, with an alert naming the users, while anything uses the remote; else asks first.
    void requestDelete(const RcloneRemote& remote);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    /// Reads every remote's parameters off the UI thread into the subtitle cache.
    void refreshSubtitles();
    std::optional<RcloneRemote> remoteOfRow(int row) const;
    void showContextMenu(const QPoint& position);
    void showInUse(const RcloneRemote& remote, const QStringList& users);
    void confirmDelete(const RcloneRemote& remote);

    AppState& state_;
    std::optional<QUuid> selection_;
    /// Subtitles by remote id, refreshed after every configuration change; never read from the
    /// keychain while drawing.
    QHash<QUuid, QString> subtitles_;
    BackgroundTask<QHash<QUuid, QString>> subtitlesTask_{this};
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* importNotice_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* edit_ = nullptr;
};

} // namespace ordel
