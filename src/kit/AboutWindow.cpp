/*
 * Turns the application's About content into the kit's view inputs and shows the resulting view in
 * a top-level window. showWindow keeps at most one window of its own: the content is read only
 * when a window is created, and a call while one is open just brings that one forward.
 */
#include "kit/AboutWindow.h"

#include "kit/Layouts.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace ordel {

namespace {

QString standardText(StandardLicense license) {
    switch (license) {
    case StandardLicense::mit: return LicenseTexts::mit();
    case StandardLicense::apache: return LicenseTexts::apache();
    case StandardLicense::isc: return LicenseTexts::isc();
    case StandardLicense::bsd3Clause: return LicenseTexts::bsd3Clause();
    case StandardLicense::lgpl: return LicenseTexts::lgplNotice();
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new licence is not handled.
    return {};
}

} // namespace

AboutInputs aboutInputs(const AboutContent& content) {
    AboutInputs inputs;
    inputs.appName = content.appName;
    inputs.version = AboutView::defaultVersion();
    inputs.description = content.description;
    // Both links are always set here, so the view shows both buttons even if a label is empty.
    inputs.website = AboutLink{content.websiteLabel, content.websiteUrl};
    inputs.support = AboutLink{content.supportLabel, content.supportUrl};
    inputs.copyright = AboutCopyright{content.copyrightText, content.copyrightUrl};
    for (const AboutLicenseEntry& entry : content.licenses) {
        License license(entry.name, entry.licenseType, entry.copyright, entry.url, standardText(entry.text));
        // Replaces the random id from the constructor, so the licence rows' object names follow
        // the content's own ids.
        license.id = entry.id;
        inputs.licenses << license;
    }
    inputs.aboutTabLabel = content.aboutTabLabel;
    inputs.licensesTabLabel = content.licensesTabLabel;
    inputs.height = content.height;
    return inputs;
}

AboutWindow::AboutWindow(const AboutContent& content, QWidget* parent)
    : QWidget(parent, Qt::Window), view_(new AboutView(aboutInputs(content))) {
    setObjectName(QStringLiteral("about"));
    setWindowTitle(content.windowTitle);
    auto* layout = columnLayout(this);
    layout->addWidget(view_);
    // Ties the window to the size its view asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

AboutWindow* AboutWindow::showWindow(const AboutContent& content) {
    // QPointer turns null when closing deletes the window, so the next call creates a new one
    // instead of using a dangling pointer.
    static QPointer<AboutWindow> window;
    if (!window) {
        window = new AboutWindow(content);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Opened in the middle of its screen; a window manager may still place it otherwise.
        window->adjustSize();
        // The size must be settled before this. On a screen area 1920 wide starting at 0, a window
        // 500 wide lands at 959 - 249 = 710. Without a screen the position is left alone.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace ordel
