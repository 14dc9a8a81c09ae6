// The rclone views in their places: the Settings window's rclone tab and the endpoint field's
// sheet for an rclone side.

#include "TestMain.h"
#include "ComboBoxKeys.h"
#include "RcloneUiFixture.h"

#include "ui/editor/EndpointField.h"
#include "ui/rclone/RcloneEndpointSheet.h"
#include "ui/rclone/RcloneSettingsTab.h"
#include "ui/rclone/RcloneViews.h"
#include "ui/run/SettingsWindow.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QToolButton>

using namespace ordel;
using namespace ordel::test;

// Runs the settings tab and the endpoint sheet as live widgets. Each slot builds its own
// AppStateFixture over the shared home_, installs the views on that state, adds remotes and only
// then creates the widgets. One slot checks that the tab's list follows the state; the other
// follows an edit from the sheet through endpointEdited into the field.
class TestRcloneViews : public QObject {
    Q_OBJECT

    TestHome home_;

private slots:
    void settingsWindowShowsTheRcloneTab() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        installRcloneViews(*fixture.state);
        addRemote(*fixture.state, "nas", "sftp", {{"host", "h"}});
        SettingsWindow window(*fixture.state);
        auto* tab = window.findChild<RcloneSettingsTab*>();
        QVERIFY(tab);
        QCOMPARE(tab->list()->count(), 1);
        // A remote added while the window is open shows up at once.
        addRemote(*fixture.state, "box", "b2", {{"account", "a"}, {"key", "k"}});
        QCOMPARE(tab->list()->count(), 2);
    }

    void endpointFieldOpensTheRcloneSheet() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        installRcloneViews(*fixture.state);
        addRemote(*fixture.state, "nas", "sftp", {{"host", "h"}});
        Endpoint endpoint;
        endpoint.type = EndpointType::rclone;
        QWidget host;
        // The host owns the field and is declared after the fixture, so both widgets are destroyed
        // before the state.
        auto* field = new EndpointField(endpoint, &host);
        host.show();
        auto* model = qobject_cast<QStandardItemModel*>(field->typePicker()->model());
        // The position in offeredTypes() serves as the model row, so the picker must list the
        // types in that same order.
        QVERIFY(model->item(int(EndpointField::offeredTypes().indexOf(EndpointType::rclone)))->isEnabled());
        QVERIFY(field->configureButton()->isEnabled());
        QSignalSpy edited(field, &EndpointField::endpointEdited);
        QTest::mouseClick(field->configureButton(), Qt::LeftButton);
        auto* sheet = waitForSheet<RcloneEndpointSheet>();
        QVERIFY(sheet);
        // Entry 1 is "nas", the only remote added, so entry 0 is not a remote.
        QVERIFY(chooseWithKeys(sheet->remotePicker(), 1));
        typeInto(sheet, "rclone.endpoint.path", "backup/mac");
        QVERIFY(!edited.isEmpty());
        // Choosing and typing can each emit an edit; the last one must carry both remote and path.
        const auto last = edited.last().first().value<Endpoint>();
        QCOMPARE(last.rcloneRemote, std::optional<QString>("nas"));
        QCOMPARE(last.path, QStringLiteral("backup/mac"));
        QCOMPARE(field->endpoint(), last);
        // Closing keeps what was entered.
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([] { return !openSheet<RcloneEndpointSheet>(); }, 5000));
        QCOMPARE(field->endpoint().path, QStringLiteral("backup/mac"));
    }
};

ORDEL_TEST_MAIN(TestRcloneViews)
#include "TestRcloneViews.moc"
