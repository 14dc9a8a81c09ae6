#include "app/AppState.h"
#include "app/ProcessEnd.h"
#include "kit/ApplicationStyle.h"
#include "kit/SymbolIcons.h"
#include "model/ConfigService.h"
#include "model/LogService.h"
#include "model/Texts.h"
#include "platform/SingleInstance.h"
#include "sftp/LocalNetworkPermission.h"
#include "ui/main/DesktopApplication.h"

#include <QApplication>

#include <cstdio>

namespace {

int runApplication(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Before anything of the user's is read or written: a later start only hands over.
    ordel::SingleInstance instance(ordel::ConfigService::defaultConfigDir());
    if (instance.claim() == ordel::SingleInstance::Claim::handedOver)
        return 0;
    if (instance.claim() == ordel::SingleInstance::Claim::unanswered) {
        std::fprintf(stderr, "%s\n", qPrintable(ordel::localized("app.instance.unanswered")));
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Ordel"));
    // Appended to window titles that do not already name the program, and shown by task switchers.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Ordel"));
    QApplication::setOrganizationName(QStringLiteral("ordel"));
    QApplication::setApplicationVersion(QStringLiteral(ORDEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("ordel"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ordel")));
    // Every way of quitting goes through the quit guard, closing the last window included.
    QApplication::setQuitOnLastWindowClosed(false);
    ordel::installIconTheme();
    ordel::ApplicationStyle::install();
    ordel::triggerLocalNetworkPrompt();

    ordel::DesktopApplication desktop(ordel::AppState::shared());
    QObject::connect(&instance, &ordel::SingleInstance::activationRequested, &desktop, &ordel::DesktopApplication::activate);
    desktop.start();
    const int status = QApplication::exec();
    ordel::LogService::shared().stop();
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!ordel::hasGraphicalSession()) {
        std::fprintf(stderr, "%s\n", qPrintable(ordel::localized("app.display.missing")));
        return 1;
    }
    ordel::endProcess(runApplication(argc, argv));
}
