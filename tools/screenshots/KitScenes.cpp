// Scenes of the view kit.

#include "Scenes.h"

#include "app/AboutContent.h"
#include "kit/AboutWindow.h"
#include "kit/LicenseRow.h"
#include "kit/MessageBox.h"
#include "kit/SegmentedControl.h"
#include "kit/SheetContainer.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using namespace ordel;

// Every symbol of the table beside its name, so a wrong or missing icon shows at a glance.
QWidget* symbolTable() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const QStringList symbols = knownSymbols();
    const int rows = int((symbols.size() + 2) / 3);
    for (int i = 0; i < symbols.size(); ++i) {
        auto* icon = new QLabel;
        // Drawn for a 2× screen, so the 2× picture shows the icon's detail rather than a blow-up.
        icon->setPixmap(symbolIcon(symbols[i]).pixmap(QSize(16, 16), 2.0));
        auto* name = new QLabel(symbols[i]);
        Theme::apply(name, TextStyle::caption, Emphasis::secondary);
        grid->addWidget(icon, i % rows, (i / rows) * 2);
        grid->addWidget(name, i % rows, (i / rows) * 2 + 1);
    }
    return page;
}

QWidget* aboutWindow() { return new AboutWindow(aboutContent()); }

// The question a quit asks while syncs run: its title leads the dialog, the message follows.
QWidget* alertWithHeading() {
    Alert alert{localized("quit.sync.title"), localized("sync.close.message"), QMessageBox::Warning,
                {{localized("quit.sync.stop")}, {localized("action.cancel"), AlertButton::Role::cancel}}, 0};
    return MessageBox::makeBox(nullptr, alert);
}

void showLicencesWithFirstExpanded(QWidget* window) {
    auto* about = static_cast<AboutWindow*>(window);
    about->view()->setSelection(1);
    auto rows = about->findChildren<LicenseRow*>();
    if (!rows.isEmpty())
        rows.first()->toggle();
}

SheetOptions scrollingSheet(const QString& title, const QString& action, int width) {
    SheetOptions options;
    options.title = title;
    options.cancelLabel = "Cancel";
    options.actionLabel = action;
    options.scrollable = true;
    options.fitsContent = true;
    options.width = width;
    return options;
}

// A sheet as the run confirmation shows it: a destructive action in a scrolling body.
QWidget* destructiveSheet() {
    SheetOptions options = scrollingSheet("Delete 3 items?", "Delete and Sync", 600);
    options.isActionDestructive = true;
    auto* sheet = new SheetContainer(nullptr, options, [] {}, [] {});
    auto* intro = new QLabel("These items will be moved to the trash on the target:");
    intro->setWordWrap(true);
    sheet->contentLayout()->addWidget(intro);
    for (const char* path : {"Photos/2024/beach.jpg", "Photos/2024/notes.txt", "Archive/old-report.pdf"}) {
        auto* line = new QLabel(QString::fromUtf8(path));
        line->setFont(Theme::monospaceFont());
        sheet->contentLayout()->addWidget(line);
    }
    return sheet;
}

// A long scrolling sheet over a short window: it takes the room its content needs up to the
// screen's height, and the body scrolls beyond that.
QWidget* cappedSheet() {
    auto* host = new QWidget;
    host->resize(640, 420);
    auto* sheet = new SheetContainer(host, scrollingSheet("Import rclone remotes", "Import", 520), [] {}, [] {});
    QObject::connect(sheet, &QObject::destroyed, host, &QObject::deleteLater);
    sheet->footerLeading()->addWidget(new QCheckBox("Replace existing"));
    for (int i = 1; i <= 60; ++i)
        sheet->contentLayout()->addWidget(new QCheckBox(QStringLiteral("remote-%1 (sftp)").arg(i)));
    return sheet;
}

const bool registered = ordel::screenshots::addScenes({
    {"kit-symbols", {760, 0}, symbolTable},
    {"about-about", {500, 460}, aboutWindow},
    {"alert-heading", {420, 0}, alertWithHeading},
    {"about-licences", {500, 460}, aboutWindow, showLicencesWithFirstExpanded},
    {"sheet-destructive", {600, 0}, destructiveSheet},
    {"sheet-capped", {0, 0}, cappedSheet},
});

} // namespace
