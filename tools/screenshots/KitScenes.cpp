// Scenes of the view kit.

#include "Scenes.h"

#include "kit/SymbolIcons.h"
#include "kit/Theme.h"

#include <QGridLayout>
#include <QLabel>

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
        icon->setPixmap(symbolIcon(symbols[i]).pixmap(16, 16));
        auto* name = new QLabel(symbols[i]);
        Theme::apply(name, TextStyle::caption, Emphasis::secondary);
        grid->addWidget(icon, i % rows, (i / rows) * 2);
        grid->addWidget(name, i % rows, (i / rows) * 2 + 1);
    }
    return page;
}

const bool registered = ordel::screenshots::addScenes({
    {"kit-symbols", {760, 0}, symbolTable},
});

} // namespace
