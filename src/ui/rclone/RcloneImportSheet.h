#pragma once

#include "app/RcloneConfigImport.h"
#include "kit/BackgroundTask.h"
#include "kit/SheetContainer.h"

#include <QSet>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace ordel {

class AppState;
class BusyLabel;
class ElidedLabel;

/// Imports remotes from an rclone configuration file: asks for the password of an encrypted
/// file, lists the remotes found (names already taken and types the rclone library lacks left
/// out, with the reason), and saves the chosen ones one after another through
/// `AppState::saveRcloneRemote`, their parameters as the file has them. Cancel during an import
/// hides the sheet at once; it goes when the save under way has ended, saying how many it saved.
class RcloneImportSheet : public SheetContainer {
    Q_OBJECT
public:
    RcloneImportSheet(QWidget* parent, AppState& state, QString path);

    bool isReading() const { return reading_; }
    BusyLabel* busyIndicator() const { return progress_; }
    const std::optional<std::vector<RcloneConfigImport::Candidate>>& candidates() const { return candidates_; }
    const QSet<QString>& chosen() const { return chosen_; }
    void setChosen(const QString& name, bool on);
    QLineEdit* passwordField() const { return password_; }
    QString errorText() const;
    QString caption(const RcloneConfigImport::Candidate& candidate) const;
    /// Whether the library holds the candidate's type.
    bool isSupported(const RcloneConfigImport::Candidate& candidate) const;

signals:
    /// An import stopped by Cancel has ended; `imported` remotes were saved.
    void importCancelled(int imported);

protected:
    void showEvent(QShowEvent* event) override;

private:
    /// What a read of the file gives: its remotes and the types the library can reach.
    struct FileRead {
        std::vector<RcloneConfigImport::Candidate> candidates;
        QSet<QString> supportedTypes;
    };

    void read();
    void importChosen();
    void importFrom(size_t index, int imported);
    void endCancelledImport(int imported);
    void cancel();
    void showCandidates();
    void refresh();
    QSet<QString> existingNames() const;

    AppState& state_;
    QString path_;
    /// Read once: the file does not change its kind while the sheet is open.
    RcloneConfigImport::Encryption encryption_;
    std::optional<std::vector<RcloneConfigImport::Candidate>> candidates_;
    /// The backend types of the rclone library, asked with the read.
    QSet<QString> supportedTypes_;
    QSet<QString> chosen_;
    bool reading_ = false;
    bool importing_ = false;
    bool cancelRequested_ = false;
    bool started_ = false;
    std::optional<QString> error_;
    BackgroundTask<FileRead> readTask_{this};

    QLineEdit* password_ = nullptr;
    QWidget* passwordSection_ = nullptr;
    QVBoxLayout* listArea_ = nullptr;
    BusyLabel* progress_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QList<std::pair<QCheckBox*, ElidedLabel*>> rows_;
};

} // namespace ordel
