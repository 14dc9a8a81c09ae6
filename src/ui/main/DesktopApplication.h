#pragma once

#include <QObject>

#include <memory>

class QSessionManager;

namespace ordel {

class AppState;
class MainWindow;
class QuitController;
class QuitSignals;

/// The desktop side of the application object: the main window, the one quit path (Quit,
/// closing the window, the session manager, SIGTERM/SIGINT), and the host-key question.
/// Made once the QApplication exists.
class DesktopApplication : public QObject {
    Q_OBJECT
public:
    explicit DesktopApplication(AppState& state, QObject* parent = nullptr);
    ~DesktopApplication() override;

    MainWindow& mainWindow() const { return *window_; }
    QuitController& quitController() const { return *quit_; }

    /// Shows the main window, which loads the configuration.
    void start();
    /// Brings the main window to the front, as a later start of the program asks.
    void activate();
    /// The session manager's request to save before the session ends. With questions allowed
    /// the user is asked and the session must wait (true); without, syncs are stopped and an
    /// unsaved edit is dropped at once.
    bool sessionEnding(bool allowsInteraction);

private:
    void commitData(QSessionManager& manager);

    AppState& state_;
    std::unique_ptr<MainWindow> window_;
    QuitController* quit_;
    QuitSignals* signals_;
};

/// Whether a graphical session can be reached (a display, a Wayland socket, or a platform
/// plugin chosen explicitly).
bool hasGraphicalSession();

} // namespace ordel
