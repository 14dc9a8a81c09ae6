#pragma once

#include "app/RcloneConnectionTest.h"
#include "app/RcloneRemoteForm.h"
#include "kit/BackgroundTask.h"
#include "kit/ConnectionTestRow.h"
#include "kit/SheetContainer.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ordel {

class AppState;
class FormLabelColumn;
class FormSection;

/// The sheet that creates a remote or edits one: a name and kind for a new remote, the kind's
/// form, and a connection test. Nothing reaches the configuration or the keychain for the
/// remote before Save succeeds. Keychain reads, obscuring and tests run off the UI thread, with
/// Save and Test disabled meanwhile.
class RcloneRemoteEditor : public SheetContainer {
    Q_OBJECT
public:
    RcloneRemoteEditor(QWidget* parent, AppState& state, std::optional<RcloneRemote> existing);

    const RcloneRemoteForm& form() const { return form_; }
    bool isBusy() const { return busy_; }
    /// Shows the validation message or the save error while it has no outcome to show.
    ConnectionTestRow* testRow() const { return test_; }

private:
    void buildHeader(FormSection* section);
    /// A section of the kind's form, in the sheet's label column.
    FormSection* addSection(const QString& header, const QString& footer = {});
    void rebuildForm();
    void buildSftp();
    /// The rows of the sftp login method chosen now, under the method picker.
    void buildSftpLogin();
    void buildCrypt();
    void buildS3();
    void buildB2();
    void buildWebdav();
    ConnectionTestRow::Run connectionTest();

    QLineEdit* valueField(const QString& key, const QString& placeholder);
    QLineEdit* secretField(const QString& key);
    /// Choices are (label, value); a stored value among none of them is offered as it stands.
    QComboBox* valuePicker(const QString& key, const QString& fallback, const QList<std::pair<QString, QString>>& choices);

    /// An entry changed: the last outcome goes, and with `values` the pinned host keys too.
    void entriesChanged(bool valuesChanged);
    void refreshState();
    void load();
    void save();

    AppState& state_;
    RcloneRemoteForm form_;
    /// Counts entry changes, so a test's host keys are kept only for the entries it tested.
    quint64 generation_ = 0;
    bool busy_ = false;
    std::optional<QString> saveError_;
    /// Reads the stored parameters, or builds those to save: one at a time, while `busy_`.
    BackgroundTask<RcloneParameters> parametersTask_{this};

    FormLabelColumn* labels_ = nullptr;
    QWidget* formArea_ = nullptr;
    FormSection* sftpAuth_ = nullptr;
    ConnectionTestRow* test_ = nullptr;
};

} // namespace ordel
