#pragma once

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QTabWidget;

namespace ordel {

class AppState;
class FormSection;
struct AppSettings;

/// The application's Settings window: General (notifications, sounds, launcher progress), the
/// rclone remotes and Log (level, the log file). Every control writes the configuration at once
/// and saves it once per change; there is no Apply. The controls follow the configuration when
/// it changes elsewhere.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(AppState& state, QWidget* parent = nullptr);

    /// Brings up the one Settings window of the application, made on first use.
    static void showShared(AppState& state);
    QTabWidget* tabs() const { return tabs_; }

private:
    QWidget* buildGeneral();
    QWidget* buildLog();
    /// A switch row bound to one field of the configuration.
    void addSwitch(FormSection* section, const QString& key, bool AppSettings::*field);
    /// Applies one edit of the settings: the configuration changes and is saved once.
    void change(const std::function<void(AppSettings&)>& edit);
    void refresh();
    void fitShownTab(int shown);

    AppState& state_;
    QTabWidget* tabs_;
    QComboBox* level_ = nullptr;
    /// Each switch with the field it shows and writes.
    std::vector<std::pair<QCheckBox*, bool AppSettings::*>> switches_;
};

} // namespace ordel
