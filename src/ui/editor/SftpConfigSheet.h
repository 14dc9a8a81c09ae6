#pragma once

#include "app/SftpPasswords.h"
#include "kit/BackgroundTask.h"
#include "kit/ConnectionTestRow.h"
#include "kit/SheetContainer.h"
#include "model/Endpoint.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ordel {

class AppState;
class FormSection;

/// The sheet that sets up an SFTP side: server, authentication, the keyring password and a
/// connection test. Fields write into the endpoint as the user types; the password goes only
/// to the keyring, for the host, port and user it was saved with, and only through the state,
/// which refuses it while the configuration cannot be changed. Keyring and network work run
/// off the UI thread; their results are dropped when the sheet is gone or the form changed.
class SftpConfigSheet : public SheetContainer {
    Q_OBJECT
public:
    SftpConfigSheet(QWidget* parent, AppState& state, const Endpoint& endpoint);
    ~SftpConfigSheet() override;

    /// Shows a change made elsewhere.
    void setEndpoint(const Endpoint& endpoint);
    const Endpoint& endpoint() const { return endpoint_; }

    QLineEdit* hostField() const { return host_; }
    QLineEdit* portField() const { return port_; }
    QLabel* portError() const { return portError_; }
    QLineEdit* userField() const { return user_; }
    QLineEdit* pathField() const { return path_; }
    QComboBox* methodPicker() const { return method_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* savePasswordButton() const { return savePassword_; }
    QLabel* passwordStatus() const { return passwordStatus_; }
    QWidget* storedBadge() const { return stored_; }
    QLineEdit* keyFileField() const { return keyFile_; }
    ConnectionTestRow* testRow() const { return test_; }
    bool isTesting() const { return test_->isTesting(); }
    /// The stored-password answer for the current host, port and user; none while it is read.
    std::optional<bool> hasStoredPassword() const;
    bool isPasswordSaved() const;
    bool needsPasswordSave() const;

    void savePassword();

signals:
    void endpointEdited(const Endpoint& endpoint);

private:
    void buildServer(FormSection* section);
    void buildAuthentication(FormSection* section);
    ConnectionTestRow::Run connectionTest() const;
    void write(const Endpoint& endpoint);
    void refresh();
    void refreshPasswordState();
    void lookUpStoredPassword();
    SftpIdentity identity() const { return SftpIdentity::of(endpoint_); }

    AppState& state_;
    Endpoint endpoint_;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLabel* portError_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* path_ = nullptr;
    QComboBox* method_ = nullptr;
    QLabel* agentHint_ = nullptr;
    QWidget* passwordRow_ = nullptr;
    QWidget* keyFileRow_ = nullptr;
    QWidget* stored_ = nullptr;
    QLabel* passwordLabel_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* savePassword_ = nullptr;
    QLabel* passwordStatus_ = nullptr;
    QLineEdit* keyFile_ = nullptr;
    ConnectionTestRow* test_ = nullptr;

    BackgroundTask<StoredPasswordCheck> passwordLookup_{this};
    bool saving_ = false;
    /// Whom the typed password was saved for; saved only while that is the current identity.
    std::optional<SftpIdentity> savedFor_;
    /// The stored-password answer and whom it is for.
    std::optional<SftpIdentity> storedFor_;
    bool storedAnswer_ = false;
    std::optional<QString> keyringError_;
};

} // namespace ordel
