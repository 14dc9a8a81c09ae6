// The rclone views in their places: the Settings window's rclone tab and the endpoint field's
// sheet for an rclone side, which offers only remotes the rclone library can reach and opens the
// Settings window.

#include "TestMain.h"
#include "RcloneUiFixture.h"

#include "kit/Theme.h"
#include "model/Texts.h"
#include "ui/editor/EndpointField.h"
#include "kit/FilePickers.h"
#include "ui/rclone/RcloneEndpointSheet.h"
#include "ui/rclone/RcloneImportSheet.h"
#include "ui/rclone/RcloneRemoteEditor.h"
#include "ui/rclone/RcloneSettingsTab.h"
#include "ui/settings/SettingsWindow.h"
#include "kit/testing/ActionTesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QScrollArea>
#include <QTabBar>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ordel;
using namespace ordel::test;

namespace {

void clickTab(QTabWidget* tabs, int index) {
    ORDEL_AS_USER(clickThroughWindow(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center()));
}

/// An endpoint field alone in the window `host`, at the size its layout gives it.
EndpointField* shownField(QWidget& host, AppState& state, const Endpoint& endpoint) {
    auto* field = new EndpointField(state, endpoint, &host);
    (new QVBoxLayout(&host))->addWidget(field);
    host.show();
    return field;
}

/// Whether the whole widget shows in the sheet's scrolling body without scrolling.
bool showsWhole(const SheetContainer* sheet, const QWidget* widget) {
    const QWidget* viewport = sheet->findChild<QScrollArea*>(QStringLiteral("sheet.scroll"))->viewport();
    return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint()), widget->size()));
}

} // namespace

class TestRcloneTabAndEndpointSheet : public QObject {
    Q_OBJECT

    TestHome home_;

private slots:
    void settingsWindowShowsTheRcloneTab() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        addRemote(*fixture.state, "nas", "sftp", {{"host", "h"}});
        SettingsWindow window(*fixture.state);
        auto* tab = window.findChild<RcloneSettingsTab*>();
        QVERIFY(tab);
        QCOMPARE(tab->list()->count(), 1);
        // A remote added while the window is open shows up at once.
        addRemote(*fixture.state, "box", "b2", {{"account", "a"}, {"key", "k"}});
        QCOMPARE(tab->list()->count(), 2);
    }

    // The window is as tall as the tab shown: the rclone tab gets its own height, the others
    // only what their rows need.
    void settingsWindowFollowsItsTab() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        SettingsWindow window(*fixture.state);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* rclone = window.findChild<RcloneSettingsTab*>();
        clickTab(window.tabs(), 1);
        QTRY_COMPARE(rclone->height(), Theme::spacing(580));
        const int withRemotes = window.height();
        clickTab(window.tabs(), 0);
        QWidget* general = window.tabs()->currentWidget();
        QTRY_VERIFY(window.height() < withRemotes);
        QVERIFY(general->height() >= general->sizeHint().height());
        clickTab(window.tabs(), 1);
        QTRY_COMPARE(window.height(), withRemotes);
    }

    // A sheet opened from the Settings window shows the rows of its form without scrolling.
    void sheetsFromSettingsShowTheirForm_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("new remote") << "rclone.settings.add";
        QTest::newRow("import") << "rclone.settings.import";
    }
    void sheetsFromSettingsShowTheirForm() {
        QFETCH(QString, button);
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const QString file = home_.path() + QStringLiteral("/rclone.conf");
        QFile config(file);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[box]\ntype = b2\naccount = a\n\n[cloud]\ntype = webdav\nurl = https://cloud.example.com/\n\n"
                     "[nas]\ntype = sftp\nhost = nas.example.org\n\n[vault]\ntype = crypt\nremote = nas:backup\n");
        config.close();
        setFileChooserForTesting([file](const QString&) { return std::optional(file); });
        SettingsWindow window(*fixture.state);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        clickTab(window.tabs(), 1);
        ORDEL_CLICK(window.findChild<QPushButton*>(button));
        setFileChooserForTesting({});
        QList<QWidget*> rows;
        if (auto* editor = waitForSheet<RcloneRemoteEditor>()) {
            for (const char* name : {"rclone.editor.name", "rclone.editor.kind", "rclone.field.host", "rclone.field.port",
                                     "rclone.field.user", "rclone.editor.auth", "rclone.secret.pass"})
                rows << editor->findChild<QWidget*>(QString::fromLatin1(name));
        } else if (auto* import = waitForSheet<RcloneImportSheet>()) {
            QVERIFY(QTest::qWaitFor([import] { return import->candidates().has_value(); }, 5000));
            for (QCheckBox* box : import->findChildren<QCheckBox*>(QStringLiteral("rclone.import.candidate")))
                rows << box;
            QCOMPARE(rows.size(), 4);
        }
        QVERIFY(!rows.isEmpty() && !rows.contains(nullptr));
        auto* sheet = qobject_cast<SheetContainer*>(rows.first()->window());
        for (QWidget* row : std::as_const(rows))
            QTRY_VERIFY2(showsWhole(sheet, row), qPrintable(row->objectName()));
        sheet->dismiss();
    }

    void endpointFieldOpensTheRcloneSheet() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        addRemote(*fixture.state, "nas", "sftp", {{"host", "h"}});
        Endpoint endpoint;
        endpoint.type = EndpointType::rclone;
        QWidget host;
        EndpointField* field = shownField(host, *fixture.state, endpoint);
        auto* model = qobject_cast<QStandardItemModel*>(field->typePicker()->model());
        QVERIFY(model->item(int(EndpointField::offeredTypes().indexOf(EndpointType::rclone)))->isEnabled());
        QVERIFY(field->configureButton()->isEnabled());
        QSignalSpy edited(field, &EndpointField::endpointEdited);
        ORDEL_CLICK(field->configureButton());
        auto* sheet = waitForSheet<RcloneEndpointSheet>();
        QVERIFY(sheet);
        ORDEL_CHOOSE(sheet->remotePicker(), 1);
        typeInto(sheet, "rclone.endpoint.path", "backup/mac");
        QVERIFY(!edited.isEmpty());
        const auto last = edited.last().first().value<Endpoint>();
        QCOMPARE(last.rcloneRemote, std::optional<QString>("nas"));
        QCOMPARE(last.path, QStringLiteral("backup/mac"));
        QCOMPARE(field->endpoint(), last);
        // Closing keeps what was entered.
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([] { return !openSheet<RcloneEndpointSheet>(); }, 5000));
        QCOMPARE(field->endpoint().path, QStringLiteral("backup/mac"));
    }

    // The sheet's Manage button brings up the Settings window, where remotes are made, and the
    // sheet stays open.
    void endpointSheetOpensTheSettingsWindow() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        Endpoint endpoint;
        endpoint.type = EndpointType::rclone;
        QWidget host;
        EndpointField* field = shownField(host, *fixture.state, endpoint);
        ORDEL_CLICK(field->configureButton());
        auto* sheet = waitForSheet<RcloneEndpointSheet>();
        QVERIFY(sheet);
        ORDEL_FIND(QPushButton, manage, sheet, "rclone.endpoint.manage");
        ORDEL_CLICK(manage);
        SettingsWindow* settings = nullptr;
        QTRY_VERIFY((settings = openSheet<SettingsWindow>()));
        QVERIFY(settings->findChild<RcloneSettingsTab*>());
        QVERIFY(sheet->isVisible());
        // The shared window belongs to this test's state: it goes with it.
        delete settings;
        sheet->dismiss();
    }

    // A remote of a type the library lacks is listed with the reason and cannot be chosen; a
    // side that names one already gets that same text from its test.
    void endpointSheetRefusesTypesTheLibraryLacks() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        addRemote(*fixture.state, "nas", "sftp", {{"host", "h"}});
        addRemote(*fixture.state, "gd", "drive", {{"token", "t"}});
        Endpoint endpoint;
        endpoint.type = EndpointType::rclone;
        endpoint.rcloneRemote = QStringLiteral("gd");
        QWidget host;
        auto* sheet = new RcloneEndpointSheet(&host, *fixture.state, endpoint, [](const Endpoint&) {}, {});
        sheet->present();
        QComboBox* picker = sheet->remotePicker();
        const QString reason = localized("rclone.type.unsupported %@", {"drive"});
        QTRY_COMPARE(picker->itemText(picker->findData("gd")), "gd · " + reason);
        QCOMPARE(picker->currentData().toString(), QStringLiteral("gd"));
        ORDEL_CHOOSE(picker, picker->findData("nas"));
        QCOMPARE(sheet->endpoint().rcloneRemote, std::optional<QString>("nas"));
        QVERIFY(!chooseComboEntry(picker, picker->findData("gd")).isEmpty());
        QCOMPARE(sheet->endpoint().rcloneRemote, std::optional<QString>("nas"));

        sheet->setEndpoint(endpoint);
        ORDEL_CLICK(sheet->testRow()->button());
        QTRY_VERIFY(!sheet->testRow()->isTesting());
        QCOMPARE(sheet->testRow()->outcome(), std::optional(ConnectionTestOutcome::failed(reason)));
    }
};

ORDEL_TEST_MAIN(TestRcloneTabAndEndpointSheet)
#include "TestRcloneTabAndEndpointSheet.moc"
