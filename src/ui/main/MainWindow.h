#pragma once

#include "kit/ActionRegistry.h"

#include <QMainWindow>
#include <QUuid>

#include <optional>

class QLabel;
class QSplitter;
class QStackedWidget;

namespace ordel {

class AppState;
class DashboardView;
class JobDetailView;
class JobSidebar;
class MainAlerts;

/// The main window: menus, the job list beside the detail column (the dashboard, or the
/// selected job), a banner while the configuration cannot be saved or its last save failed, and
/// the window's alerts.
/// Closing it is a quit request; the first showing (and each re-opening) loads the configuration.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppState& state, QWidget* parent = nullptr);

    JobSidebar* sidebar() const { return sidebar_; }
    DashboardView* dashboard() const { return dashboard_; }
    MainAlerts& alerts() const { return *alerts_; }
    ActionRegistry& actions() { return actions_; }
    /// The widget the detail column shows now.
    QWidget* detail() const;
    /// The selected job's editor; null while the dashboard is shown.
    JobDetailView* jobEditor() const { return editor_; }
    /// Brings the window to the front, as after a click on a notification.
    void raiseWindow();

signals:
    /// The Quit command or the window's close button.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void updateActions();
    void showSelection();
    void showJobEditor();
    void updateTitle();
    void updateBanner();
    std::optional<QUuid> selectedStoredJob() const;

    AppState& state_;
    ActionRegistry actions_;
    MainAlerts* alerts_;
    JobSidebar* sidebar_;
    QStackedWidget* details_;
    DashboardView* dashboard_;
    QWidget* jobPage_;
    JobDetailView* editor_ = nullptr;
    QLabel* banner_;
    /// The job list had the focus last (menus opened since do not count).
    bool listHasFocus_ = false;
    bool loadedOnce_ = false;
    bool closedSinceLoad_ = false;
};

} // namespace ordel
