#pragma once

#include "kit/BackgroundTask.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ordel {

class AppState;
class FormPage;
class FormSection;
class JobEditState;
class MultilineTextField;
class NumberStepperField;
class SegmentedControl;

/// The General tab: name, group and notes, mode and comparison, the run options and the thread
/// count of each host, with the connection-limit probe of SFTP hosts. Controls are filled with
/// their signals blocked and write the working copy only from what the user does.
class GeneralTab : public QWidget {
    Q_OBJECT
public:
    GeneralTab(AppState& state, JobEditState& edit, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* groupField() const { return group_; }
    QToolButton* groupMenu() const { return groupMenu_; }
    MultilineTextField* notesField() const { return notes_; }
    SegmentedControl* modePicker() const { return mode_; }
    SegmentedControl* comparisonPicker() const { return comparison_; }
    QComboBox* deletePolicyPicker() const { return deletePolicy_; }
    QComboBox* symlinkPicker() const { return symlinks_; }
    QCheckBox* permissionsSwitch() const { return permissions_; }
    QCheckBox* ignoreErrorsSwitch() const { return ignoreErrors_; }
    NumberStepperField* retryStepper() const { return retry_; }
    NumberStepperField* timeoutStepper() const { return timeout_; }
    QLabel* timeoutLabel() const { return timeoutLabel_; }
    FormSection* optionsSection() const { return options_; }
    FormSection* syncSection() const { return sync_; }
    /// The concurrency section; null while no enabled pair exists.
    FormSection* concurrencySection() const { return concurrency_; }
    /// The host's thread stepper and detect button (null when the host has none).
    NumberStepperField* threadStepper(const QString& host) const;
    QPushButton* detectButton(const QString& host) const;
    std::optional<QString> detectingHost() const { return detectingHost_; }

    void refresh();

private:
    FormSection* buildIdentity();
    FormSection* buildSync();
    FormSection* buildOptions();
    void rebuildConcurrency();
    void refreshConcurrency();
    void refreshGroupMenu();
    void detectConcurrency(const QString& host);

    AppState& state_;
    JobEditState& edit_;
    FormPage* page_;
    QLineEdit* name_ = nullptr;
    QLineEdit* group_ = nullptr;
    QToolButton* groupMenu_ = nullptr;
    MultilineTextField* notes_ = nullptr;
    FormSection* sync_ = nullptr;
    SegmentedControl* mode_ = nullptr;
    SegmentedControl* comparison_ = nullptr;
    FormSection* options_ = nullptr;
    QComboBox* deletePolicy_ = nullptr;
    QComboBox* symlinks_ = nullptr;
    QCheckBox* permissions_ = nullptr;
    QCheckBox* ignoreErrors_ = nullptr;
    NumberStepperField* retry_ = nullptr;
    NumberStepperField* timeout_ = nullptr;
    QLabel* timeoutLabel_ = nullptr;
    FormSection* concurrency_ = nullptr;
    /// The hosts (and whether each can be probed) the concurrency section was built for.
    QStringList builtHosts_;
    QStringList groupNames_;
    std::optional<QString> detectingHost_;
    BackgroundTask<int> probe_{this, WorkPlace::ownThread};
};

} // namespace ordel
