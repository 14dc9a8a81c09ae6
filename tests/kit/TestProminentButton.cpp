/*
 * Checks a button that acts as the default of its window: a click runs its handler, and so does
 * Return from anywhere in the window, unless the button or the window is disabled. The tests that
 * press it share a Screen whose handler counts, so an expected count of 1 also rules out a second
 * run for the same key. The label and font tests build buttons of their own with an empty handler
 * and leave them unshown.
 */
#include "kit/ProminentButton.h"
#include "kit/SymbolIcons.h"
#include "kit/testing/PointerInput.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace ordel;

namespace {

/// A window with a text field and a prominent button that counts its presses.
struct Screen {
    // Owns the field and the button, whose plain pointers are valid as long as the window is. It
    // comes first because members are initialised in this order and the field needs it as its
    // parent.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* field = new QLineEdit(window.get());
    ProminentButton* button;
    int presses = 0;

    explicit Screen(const std::optional<QString>& symbol = std::nullopt) {
        // The handler keeps a pointer to this Screen, so the object has to stay where it was
        // built; after a move the handler would still count in the old one.
        button = new ProminentButton(QStringLiteral("Sync"), symbol, ControlSize::regular, [this] { ++presses; },
                                     window.get());
        auto* layout = new QHBoxLayout(window.get());
        layout->addWidget(field);
        layout->addWidget(button);
        window->show();
        window->activateWindow();
    }
};

} // namespace

class TestProminentButton : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test, so the icon theme is installed by the time a button with a
    // symbol is built.
    void initTestCase() { installIconTheme(); }

    void labels_data() {
        QTest::addColumn<std::optional<QString>>("symbol");
        QTest::addColumn<bool>("hasIcon");
        QTest::newRow("title only") << std::optional<QString>() << false;
        QTest::newRow("title and symbol") << std::optional<QString>(QStringLiteral("arrow.right")) << true;
        // An optional that holds an empty name still counts as a symbol; nullopt is what leaves
        // the button without an icon.
        QTest::newRow("empty symbol name still asks for one") << std::optional<QString>(QString()) << true;
    }
    void labels() {
        QFETCH(std::optional<QString>, symbol);
        QFETCH(bool, hasIcon);
        ProminentButton button(QStringLiteral("action.sync"), symbol, ControlSize::regular, [] {});
        // The title is never looked up as a text key.
        QCOMPARE(button.text(), QStringLiteral("action.sync"));
        QCOMPARE(!button.icon().isNull(), hasIcon);
        QVERIFY(button.isDefault());
    }

    void clickRunsTheAction() {
        Screen screen;
        ORDEL_CLICK(screen.button);
        QCOMPARE(screen.presses, 1);
    }

    // Qt gives Return and the keypad's Enter different key codes, so each has to be tested.
    void returnPressesIt_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void returnPressesIt() {
        QFETCH(int, key);
        Screen screen;
        QVERIFY(QTest::qWaitForWindowActive(screen.window.get()));
        // From anywhere in the window, the focused field included.
        screen.field->setFocus();
        // The window is a plain QWidget, which lacks the default-button handling that QDialog has,
        // so isDefault() alone would not bring this key to the button.
        QTest::keyClick(screen.field, Qt::Key(key));
        QCOMPARE(screen.presses, 1);
    }

    void disablingAlsoDisablesReturn() {
        Screen screen;
        QVERIFY(QTest::qWaitForWindowActive(screen.window.get()));
        screen.button->setEnabled(false);
        QTest::keyClick(screen.field, Qt::Key_Return);
        QCOMPARE(screen.presses, 0);
        // Disabling an enclosing view disables it too, and enabling it again brings Return back.
        screen.button->setEnabled(true);
        screen.window->setEnabled(false);
        // The field is disabled along with its window, so the key is sent to the window itself.
        QTest::keyClick(screen.window.get(), Qt::Key_Return);
        QCOMPARE(screen.presses, 0);
        screen.window->setEnabled(true);
        // A focused widget loses the focus when it is disabled, so the field has to be given it
        // again.
        screen.field->setFocus();
        QTest::keyClick(screen.field, Qt::Key_Return);
        QCOMPARE(screen.presses, 1);
    }

    void controlSizeSetsTheLabelFont() {
        ProminentButton small(QStringLiteral("Go"), std::nullopt, ControlSize::small, [] {});
        ProminentButton large(QStringLiteral("Go"), std::nullopt, ControlSize::large, [] {});
        // A font sized in pixels reports a point size of -1, so the comparison needs both label
        // fonts to be sized in points.
        QVERIFY(small.font().pointSizeF() < large.font().pointSizeF());
    }
};

QTEST_MAIN(TestProminentButton)
#include "TestProminentButton.moc"
