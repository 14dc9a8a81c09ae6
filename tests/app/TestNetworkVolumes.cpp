#include "TestMain.h"
#include "app/NetworkVolumes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ordel;

class TestNetworkVolumes : public QObject {
    Q_OBJECT

private slots:
    void answersLaterFromTheCache() {
        QTemporaryDir folder;
        NetworkVolumes& volumes = NetworkVolumes::shared();
        QSignalSpy resolved(&volumes, &NetworkVolumes::resolved);
        // The first question never waits for the file system.
        QVERIFY(!volumes.isNetworkVolume(folder.path()));
        QVERIFY(!volumes.isNetworkVolume(folder.path())); // asked once, not twice
        QTRY_COMPARE(resolved.count(), 1);
        QCOMPARE(resolved.at(0).at(0).toString(), folder.path());
        QCOMPARE(volumes.isNetworkVolume(folder.path()).value_or(true), false);
        // A second query would have run beside the first in the pool: time for its answer.
        QTest::qWait(50);
        QCOMPARE(resolved.count(), 1);
    }

    void aMissingFolderIsNotOnTheNetwork() {
        NetworkVolumes& volumes = NetworkVolumes::shared();
        const QString missing = QStringLiteral("/nonexistent/ordel/folder");
        QVERIFY(!volumes.isNetworkVolume(missing));
        QTRY_COMPARE(volumes.isNetworkVolume(missing).value_or(true), false);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestNetworkVolumes)
#include "TestNetworkVolumes.moc"
