/*
 * Checks the About view on made-up inputs and then the application's own About window with its
 * real content. The tables build their inputs with inputsWith() and compare the tab titles with
 * the segments of the view, while the click tests follow a segment to the page it brings up. The
 * window test walks through one life of the shared window: opened, centred, switched to the
 * licences, one row expanded, asked for again and closed. The last tests pin the libraries and
 * licence texts that this window presents.
 */
#include "app/AboutContent.h"
#include "kit/AboutView.h"
#include "kit/AboutWindow.h"
#include "kit/LicenseRow.h"
#include "kit/SegmentedControl.h"
#include "kit/testing/PointerInput.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QScreen>
#include <QTest>

using namespace ordel;

namespace {

AboutInputs inputsWith(int extraTabs, int licenses) {
    AboutInputs inputs;
    inputs.appName = "App";
    inputs.aboutTabLabel = "About";
    inputs.licensesTabLabel = "Licences";
    // The page builder is called after this function has returned, so it has to capture i by
    // value. The number ends up in the object name, by which a test recognises the page.
    for (int i = 0; i < extraTabs; ++i)
        inputs.extraTabs << AboutTab{QUuid::createUuid(), QStringLiteral("Extra %1").arg(i), [i] {
                                         auto* page = new QLabel(QStringLiteral("extra page %1").arg(i));
                                         page->setObjectName(QStringLiteral("extra.%1").arg(i));
                                         return page;
                                     }};
    for (int i = 0; i < licenses; ++i)
        inputs.licenses << License(QStringLiteral("Lib %1").arg(i), "MIT", "© someone", std::nullopt, "text");
    return inputs;
}

QList<LicenseRow*> rowsOf(QWidget* view) {
    auto rows = view->findChildren<LicenseRow*>();
    // findChildren() follows the object tree, not the screen, so the rows are sorted from top to
    // bottom. y() counts from the parent, which makes the order meaningful only for rows within
    // one parent that have been laid out.
    std::sort(rows.begin(), rows.end(), [](LicenseRow* a, LicenseRow* b) { return a->y() < b->y(); });
    return rows;
}

} // namespace

class TestAboutView : public QObject {
    Q_OBJECT

private slots:
    void versionText_data() {
        QTest::addColumn<QString>("shortVersion"); // "-" stands for missing
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("expected");
        // Each part falls back on its own: a missing version becomes 0.1 and a missing build 1, so
        // "2.3" without a build gives "2.3 (1)".
        QTest::newRow("both given") << "2.3" << "41" << "2.3 (41)";
        QTest::newRow("both missing") << "-" << "-" << "0.1 (1)";
        QTest::newRow("build missing") << "2.3" << "-" << "2.3 (1)";
        QTest::newRow("empty texts count as missing") << "" << "" << "0.1 (1)";
    }

    void versionText() {
        QFETCH(QString, shortVersion);
        QFETCH(QString, build);
        QFETCH(QString, expected);
        // Only "-" becomes nullopt. An empty text is passed on as a value that is present, so the
        // last row tests a case of its own.
        auto given = [](const QString& text) { return text == "-" ? std::nullopt : std::optional(text); };
        QCOMPARE(ordel::versionText(given(shortVersion), given(build)), expected);
    }

    void defaultVersionComesFromTheBuild() {
        // The literals are joined while compiling, so both macros have to expand to string
        // literals.
        QCOMPARE(AboutView::defaultVersion(), QStringLiteral(ORDEL_VERSION " (" ORDEL_BUILD_NUMBER ")"));
    }

    void tabTitles_data() {
        QTest::addColumn<int>("extraTabs");
        QTest::addColumn<int>("licenses");
        QTest::addColumn<QStringList>("expected");
        // A single tab gets no switcher, which the test counts as one.
        QTest::newRow("about only") << 0 << 0 << QStringList{"About"};
        QTest::newRow("with licences") << 0 << 2 << QStringList{"About", "Licences"};
        QTest::newRow("two extra tabs and licences") << 2 << 1 << QStringList{"About", "Extra 0", "Extra 1", "Licences"};
        QTest::newRow("extra tabs, no licences") << 1 << 0 << QStringList{"About", "Extra 0"};
    }

    void tabTitles() {
        QFETCH(int, extraTabs);
        QFETCH(int, licenses);
        QFETCH(QStringList, expected);
        const AboutInputs inputs = inputsWith(extraTabs, licenses);
        // The titles are worked out from the inputs alone, so the built view is checked against
        // them separately.
        QCOMPARE(AboutView::tabTitles(inputs), expected);
        AboutView view(inputs);
        QCOMPARE(view.switcher() ? view.switcher()->count() : 1, int(expected.size()));
    }

    void segmentsShowTheirTabs() {
        AboutView view(inputsWith(2, 1));
        view.show();
        auto* pages = view.findChild<QStackedWidget*>();
        QCOMPARE(view.selection(), 0);
        // With two extra tabs and one licence the segments are 0 About, 1 Extra 0, 2 Extra 1 and 3
        // Licences.
        ORDEL_CLICK(view.switcher()->segment(2));
        QCOMPARE(view.selection(), 2);
        // The index alone would also match if the pages were stacked in another order, so the page
        // itself is identified by name.
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("extra.1"));
        ORDEL_CLICK(view.switcher()->segment(3));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("about.licenses"));
    }

    void missingLinksAreLeftOut() {
        AboutInputs inputs = inputsWith(0, 0);
        inputs.copyright = AboutCopyright{"© plain", std::nullopt};
        AboutView view(inputs);
        QVERIFY(!view.findChild<QWidget*>("about.website"));
        QVERIFY(!view.findChild<QWidget*>("about.support"));
        QVERIFY(qobject_cast<QLabel*>(view.findChild<QWidget*>("about.copyright")));
        QVERIFY(!view.switcher());
    }

    void theApplicationsAboutWindow() {
        auto* window = AboutWindow::showWindow(aboutContent());
        // Position and frame are settled only once the window is on the screen, so the checks of
        // its geometry have to come after this wait.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->objectName(), QStringLiteral("about"));
        QCOMPARE(window->windowTitle(), QStringLiteral("About Ordel"));
        QCOMPARE(window->findChild<QLabel*>("about.name")->text(), QStringLiteral("Ordel"));
        QCOMPARE(window->findChild<QLabel*>("about.version")->text(), AboutView::defaultVersion());
        QCOMPARE(window->findChild<QLabel*>("about.description")->text(), aboutContent().description);
        QVERIFY(window->findChild<QWidget*>("about.website"));
        QVERIFY(window->findChild<QWidget*>("about.support"));
        QVERIFY(window->findChild<QWidget*>("about.copyright"));
        QCOMPARE(window->height(), 460);
        // Opened in the middle of its screen (to within its frame), also where no window manager
        // places it.
        const QRect screen = window->screen()->availableGeometry();
        // manhattanLength() adds the two distances: 3 pixels across and 1 down pass, 3 and 2 do
        // not.
        QVERIFY2((window->frameGeometry().center() - screen.center()).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("at %1,%2 %3x%4 on %5x%6").arg(window->x()).arg(window->y()).arg(window->width()).arg(window->height()).arg(screen.width()).arg(screen.height())));

        // Segment 1 is the licences tab as long as the application adds no extra tabs, since those
        // would come before it.
        ORDEL_CLICK(window->view()->switcher()->segment(1));
        const auto rows = rowsOf(window);
        QCOMPARE(rows.size(), shippedLibraries().size());
        // The ids come from separate calls of shippedLibraries(), so this holds only if a library
        // keeps its id from call to call.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i]->licenseId(), shippedLibraries()[i].id);

        ORDEL_CLICK(rows[0]->findChild<QWidget*>("license.header"));
        QVERIFY(rows[0]->isExpanded());
        QVERIFY(!rows[1]->isExpanded());
        // The height is polled, as the details need not have their full height right after the
        // click.
        QTRY_VERIFY(rows[0]->findChild<QWidget*>("license.details")->height() > 100);
        // The first row is libssh2, whose licence type is BSD-3-Clause.
        QCOMPARE(rows[0]->findChild<QLabel*>("license.text")->text(), LicenseTexts::bsd3Clause());

        // Asking again while the window is open must answer the same object, not a second window.
        QVERIFY2(AboutWindow::showWindow(aboutContent()) == window, "one About window at a time");
        window->close();
        QTRY_VERIFY(!window->isVisible());
    }

    void theAboutContent() {
        const AboutContent content = aboutContent();
        QCOMPARE(content.appName, QStringLiteral("Ordel"));
        QCOMPARE("https://" + content.websiteLabel, content.websiteUrl.toString());
        QStringList names, types;
        for (const auto& library : content.licenses) {
            names << library.name;
            types << library.licenseType;
            QVERIFY(library.url.isValid() && library.url.scheme() == "https");
            QVERIFY(library.copyright.startsWith("Copyright ©"));
        }
        // The order counts as well as the names, and the types below are in the same order. A
        // library that is added or moved has to be changed in both lists.
        QCOMPARE(names, (QStringList{"libssh2", "OpenSSL", "Qt", "libsecret", "rclone"}));
        QCOMPARE(types, (QStringList{"BSD-3-Clause", "Apache-2.0", "LGPL-3.0", "LGPL-2.1-or-later", "MIT"}));
        // Two calls must agree on the id, unlike the tabs of inputsWith(), which get a new one
        // each time.
        QCOMPARE(aboutContent().licenses.first().id, content.licenses.first().id);
        QVERIFY(content.aboutTabLabel != "about.tab.about");
    }

    void licenceTexts() {
        // The sizes count UTF-16 units, so a single lost space or line break in a text fails here.
        QCOMPARE(LicenseTexts::mit().size(), 1022);
        QCOMPARE(LicenseTexts::apache().size(), 523);
        // The blank lines and the indent around the address must survive too, as they set it off
        // as a paragraph of its own.
        QVERIFY(LicenseTexts::apache().contains("\n\n    http://www.apache.org/licenses/LICENSE-2.0\n\n"));
        QVERIFY(LicenseTexts::isc().startsWith("Permission to use, copy, modify"));
        QVERIFY(LicenseTexts::bsd3Clause().contains("3. Neither the name"));
        QVERIFY(LicenseTexts::lgplNotice().contains("https://www.gnu.org/licenses/"));
    }
};

QTEST_MAIN(TestAboutView)
#include "TestAboutView.moc"
