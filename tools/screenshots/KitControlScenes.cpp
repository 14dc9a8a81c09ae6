// Scenes of the kit's form controls, banners and colour picker.

#include "SceneFormRows.h"
#include "Scenes.h"

#include "kit/Banners.h"
#include "kit/FormLayout.h"
#include "kit/HexColorEditor.h"
#include "kit/HexColorPicker.h"
#include "kit/MultilineTextField.h"
#include "kit/NumberStepperField.h"
#include "kit/StatusItemBadge.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"
#include "kit/ToolbarMenuPicker.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

using namespace ordel;
using namespace ordel::screenshots;

// Poses form controls, banners and the colour picker with fixed sample values, each group in a
// window of its own. A builder makes a window without a parent, has its column layout set up here,
// adds the controls and returns the window to its caller, who then owns it. The builders share no
// state and their callbacks do nothing, so they can run in any order. The table at the end hands
// them over as functions, so no widget exists until one is called.
QVBoxLayout* page(QWidget* widget, int margin = 16) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(12);
    return layout;
}

// The popover as it opens under its swatch, placed in a plain window for the picture.
QWidget* colourPopover(HexColorEditor::Mode mode) {
    auto* window = new QWidget;
    auto* layout = page(window, 0);
    // The window is the editor's parent, so the editor goes with it; only the popover is placed in
    // the layout.
    auto* editor = new HexColorEditor("#3A7BD5", window);
    auto* popover = new HexColorPopover(editor);
    // Without a window type the popover is laid out as an ordinary child instead of opening as a
    // window of its own.
    popover->setWindowFlags(Qt::Widget);
    layout->addWidget(popover);
    editor->appear();
    // Set after appear(), so the mode the scene asks for is the last one applied.
    editor->setMode(mode);
    return window;
}

QWidget* banners() {
    auto* window = new QWidget;
    auto* layout = page(window, 0);
    // Replaces the 12 set by page(), so that with no margins either the banners touch each other
    // and the window's edges.
    layout->setSpacing(0);
    layout->addWidget(new ErrorBanner("Could not connect to backup.example.net: the server refused the login of "
                                      "“ada”. Check the user name and the key, then compare again.",
                                      "Copy the error"));
    layout->addWidget(new SuccessBanner("Connection to backup.example.net works."));
    // Takes up the height left over, so the banners stay at the top.
    layout->addStretch(1);
    return window;
}

QWidget* formRows() {
    auto* window = new QWidget;
    auto* layout = page(window);
    layout->addWidget(formSectionTitle("Connection"));
    layout->addWidget(formFieldRow("Host", new QLineEdit("backup.example.net")));
    layout->addWidget(formFieldRowWithNote("User", new QLineEdit("ada"),
                                           fieldNote("Logs in with the SSH agent.", FieldNoteRole::info)));
    auto* port = new QLineEdit("2222");
    // Checked here and unchecked for the threads below, so the picture holds both states of the
    // same row.
    layout->addWidget(new CheckboxFieldRow("Port", true, "Default", [](bool) {}, port));
    auto* threads = new QLineEdit("10");
    layout->addWidget(new CheckboxFieldRow("Threads", false, "Default", [](bool) {}, threads));
    auto* mode = new QComboBox;
    mode->addItems({"Mirror", "Update", "Two-way"});
    layout->addWidget(labeledRow("Mode", mode));
    layout->addWidget(switchRow("Play a sound when done", true, [](bool) {}));
    // With page()'s margin of 16 on both sides, a width of 560 leaves 528 for this label and its
    // switch.
    layout->addWidget(switchLabelRow("Move deleted items to the trash instead of removing them for good, on both "
                                     "sides of every pair",
                                     false, [](bool) {}));
    layout->addStretch(1);
    return window;
}

QWidget* stepperWithNotes() {
    auto* window = new QWidget;
    auto* layout = page(window);
    // The range 1 to 600 is repeated as plain text in the note below, so change both together.
    auto* stepper = new NumberStepperField(30, 1, 600, 1, "seconds", 64);
    layout->addWidget(formFieldRowWithNote("Timeout", stepper,
                                           fieldNote("Between 1 and 600 seconds.", FieldNoteRole::info)));
    layout->addWidget(fieldNote("Connection works.", FieldNoteRole::success));
    layout->addWidget(fieldNote("The host key has changed since the last connection.", FieldNoteRole::warning));
    layout->addWidget(fieldNote("The server cannot be reached.", FieldNoteRole::error, Qt::AlignTrailing));
    layout->addStretch(1);
    return window;
}

QWidget* otherControls() {
    auto* window = new QWidget;
    auto* layout = page(window);
    auto* toolbar = new QHBoxLayout;
    // The chosen id "p1" has to match one of the entries; here it picks "Photos → NAS".
    toolbar->addWidget(new ToolbarMenuPicker("folder", {{"p1", "Photos → NAS"}, {"p2", "Documents → Cloud"}},
                                             QStringLiteral("p1"), QStringLiteral("All pairs"), [](auto) {}));
    toolbar->addWidget(new HexColorPicker("#E5484D"));
    auto* badge = new QLabel;
    badge->setPixmap(badgedIcon(symbolIcon("arrow.triangle.2.circlepath"), QColor(Qt::red)).pixmap(22, 22));
    toolbar->addWidget(badge);
    toolbar->addStretch(1);
    // The toolbar was made without a parent; adding it here hands it to the page and its widgets
    // to the window.
    layout->addLayout(toolbar);
    layout->addWidget(formFieldRow("Notes", new MultilineTextField("Weekly backup of the photo library.\nKeep "
                                                                   "an eye on the free space.",
                                                                   "Notes", Theme::font(TextStyle::body), 3)));
    layout->addStretch(1);
    return window;
}

// The constant is there for its initialiser, which registers the scenes before main() runs. The
// popover needs a lambda for each mode because its builder takes an argument.
const bool registered = ordel::screenshots::addScenes({
    {"color-popover-sliders", {240, 0}, [] { return colourPopover(HexColorEditor::Mode::sliders); }},
    {"color-popover-wheel", {240, 0}, [] { return colourPopover(HexColorEditor::Mode::wheel); }},
    {"banners", {480, 120}, banners},
    {"form-rows", {560, 0}, formRows},
    {"stepper-notes", {560, 0}, stepperWithNotes},
    {"kit-controls", {560, 0}, otherControls},
});

} // namespace
