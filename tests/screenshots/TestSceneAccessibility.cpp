// Every control shown by the windows and sheets of the screenshot scenes has a name for
// assistive technologies: a screen reader announces a control by that name, and one without
// it is read out as a bare "edit" or "button". Every row of their lists, trees and tables has a
// text to be read by.
#include "TestMain.h"

#include "Scenes.h"

#include "kit/SymbolIcons.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>

using namespace ordel;
using namespace ordel::screenshots;

namespace {

/// The roles of what a user operates or edits. Lists, trees and tables are read by their rows
/// instead (`namelessRows`).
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

/// The shown controls of `window` whose accessible name is empty, by class and object name.
QStringList namelessControls(const QWidget* window) {
    QStringList nameless;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (accessible && isControl(accessible->role()) && accessible->text(QAccessible::Name).trimmed().isEmpty())
            nameless << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                       widget->objectName());
    }
    return nameless;
}

/// How many rows of a list, tree or table are read: the ones a scene shows, and more.
constexpr int kRowsRead = 200;

/// The rows of the shown lists, trees and tables of `window` that a screen reader would read as
/// nothing: a row is read by the accessible names of its cells, which a view takes from its
/// model, not from what a delegate paints or a widget placed over the row shows.
QStringList namelessRows(const QWidget* window) {
    QStringList nameless;
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible() || !view->model())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
        QAccessibleTableInterface* table = accessible ? accessible->tableInterface() : nullptr;
        if (!table)
            continue;
        const QString where = QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(view->metaObject()->className()),
                                                                view->objectName());
        for (int row = 0; row < std::min(table->rowCount(), kRowsRead); ++row) {
            bool rowIsRead = false;
            for (int column = 0; column < table->columnCount(); ++column) {
                QAccessibleInterface* cell = table->cellAt(row, column);
                if (cell && !cell->text(QAccessible::Name).trimmed().isEmpty())
                    rowIsRead = true;
            }
            if (!rowIsRead)
                nameless << QStringLiteral("%1 row %2").arg(where).arg(row);
        }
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
        QVERIFY(scene != scenes.end());
        const std::unique_ptr<QWidget> shown = showScene(*scene);
        // The scene's own window and whatever it opened over it: sheets, popovers, menus.
        QStringList nameless;
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                nameless += namelessControls(window) + namelessRows(window);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QStringLiteral(", "))));
    }
};

ORDEL_TEST_MAIN(TestSceneAccessibility)
#include "TestSceneAccessibility.moc"
