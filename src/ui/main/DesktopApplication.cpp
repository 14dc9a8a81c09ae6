#include "ui/main/DesktopApplication.h"

#include "app/AppState.h"
#include "model/LogService.h"
#include "platform/QuitSignals.h"
#include "sftp/HostKeyTrust.h"
#include "ui/main/HostKeyDialog.h"
#include "ui/main/MainWindow.h"
#include "ui/main/QuitController.h"

#include <QApplication>
#include <QSessionManager>

namespace ordel {

DesktopApplication::DesktopApplication(AppState& state, QObject* parent)
    : QObject(parent), state_(state), window_(std::make_unique<MainWindow>(state)) {
    quit_ = new QuitController(state_, window_->alerts(), this);
    signals_ = new QuitSignals(this);
    connect(window_.get(), &MainWindow::quitRequested, quit_, [this] { quit_->requestQuit(true); });
    // A signal stops the runs without a question.
    connect(signals_, &QuitSignals::quitRequested, quit_, [this] { quit_->requestQuit(false); });
    // exit, not quit: quit() first asks every window to close, and the main window's close is
    // itself a quit request.
    connect(quit_, &QuitController::quitNow, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::commitDataRequest, this, &DesktopApplication::commitData);
    HostKeyTrust::shared().setPrompter(std::make_shared<DesktopHostKeyPrompter>());
}

DesktopApplication::~DesktopApplication() {
    HostKeyTrust::shared().setPrompter(nullptr);
}

void DesktopApplication::start() {
    window_->show();
}

void DesktopApplication::activate() {
    LogService::log(QStringLiteral("A later start handed over: the window comes to the front"), LogLevel::info,
                    QStringLiteral("App"));
    window_->raiseWindow();
}

void DesktopApplication::commitData(QSessionManager& manager) {
    if (sessionEnding(manager.allowsInteraction()))
        manager.cancel();
}

bool DesktopApplication::sessionEnding(bool allowsInteraction) {
    if (state_.syncTasks().isEmpty() && !state_.unsavedEdit())
        return false;
    quit_->requestQuit(allowsInteraction);
    // The session waits while the user answers in the window's own alerts.
    return allowsInteraction;
}

bool hasGraphicalSession() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace ordel
