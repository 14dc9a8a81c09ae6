// Every control shown by the windows and sheets of the screenshot scenes has a name for
// assistive technologies: a screen reader announces a control by that name, and one without
// it is read out as a bare "edit" or "button".
#include "TestMain.h"

#include "Scenes.h"

#include "kit/SymbolIcons.h"

#include <QAccessible>
#include <QApplication>

#include <map>

using namespace ordel;
using namespace ordel::screenshots;

namespace {

/// The roles of what a user operates or edits. Lists, trees and tables are read by their items,
/// each of which needs a text of its own.
bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
        return true;
    default:
        return false;
    }
}

/// The views a screen reader reads item by item.
bool isItemView(QAccessible::Role role) {
    return role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table;
}

QString describe(const QWidget* widget) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

/// The rows of a list, tree or table that give assistive technologies no text in any of their
/// cells (a cell of its own may be empty: a folder has no size), by row.
QStringList namelessItems(QAccessibleInterface* view, const QWidget* widget) {
    std::map<int, bool> rowHasText;
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface* item = view->child(i);
        QAccessibleTableCellInterface* cell = item ? item->tableCellInterface() : nullptr;
        if (!cell || item->role() == QAccessible::ColumnHeader || item->role() == QAccessible::RowHeader)
            continue;
        rowHasText[cell->rowIndex()] |= !item->text(QAccessible::Name).trimmed().isEmpty();
    }
    QStringList nameless;
    for (const auto& [row, hasText] : rowHasText)
        if (!hasText)
            nameless << describe(widget) + QStringLiteral(" row %1").arg(row);
    return nameless;
}

/// The shown controls of `window` whose accessible name is empty, by class and object name, and
/// the items of its lists, trees and tables without a text.
QStringList namelessControls(const QWidget* window) {
    QStringList nameless;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible)
            continue;
        if (isControl(accessible->role()) && accessible->text(QAccessible::Name).trimmed().isEmpty())
            nameless << describe(widget);
        else if (isItemView(accessible->role()))
            nameless += namelessItems(accessible, widget);
    }
    return nameless;
}

} // namespace

class TestSceneAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installIconTheme(); }

    void everyShownControlHasAName_data() {
        QTest::addColumn<QString>("name");
        for (const Scene& scene : allScenes())
            QTest::newRow(qPrintable(scene.name)) << scene.name;
        QVERIFY(!allScenes().empty());
    }
    void everyShownControlHasAName() {
        QFETCH(QString, name);
        const std::vector<Scene> scenes = allScenes();
        const auto scene = std::find_if(scenes.begin(), scenes.end(), [&](const Scene& s) { return s.name == name; });
        const std::unique_ptr<QWidget> shown = showScene(*scene);
        // The scene's own window and whatever it opened over it: sheets, popovers, menus.
        QStringList nameless;
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                nameless += namelessControls(window);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));
    }
};

ORDEL_TEST_MAIN(TestSceneAccessibility)
#include "TestSceneAccessibility.moc"
