// The backend over an encrypting remote that wraps a local folder: every operation round-trips,
// what lands on disk is encrypted, and a whole job from a local folder syncs to it.

#include "JobRuns.h"
#include "ModelFixtures.h"
#include "ProviderContract.h"
#include "RcloneRemotesFixture.h"
#include "TestHome.h"

#include "providers/ProviderErrors.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

using namespace ordel;
using namespace ordel::test;

namespace {

/// Every file below a folder with its bytes, by relative path.
QMap<QString, QByteArray> filesBelow(const QString& root) {
    QMap<QString, QByteArray> files;
    // Hidden files are included so that nothing on disk escapes the counts in the tests. Folders
    // are walked through but not listed, so an empty one leaves no trace in the result.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the root, so a word in the temporary folder's own path cannot be
        // mistaken for a plain name that leaked.
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

} // namespace

// The tests share one storage folder and one remote, and Qt Test runs them in the order they are
// declared. Two of them count the files on disk, so a test that writes to the vault must delete
// its files again before it ends. The first one also expects that nothing has created the base
// folder yet.
class TestRcloneProviderCrypt : public QObject {
    Q_OBJECT

    TestHome home;
    QTemporaryDir storage;
    // A single object for setup, tests and cleanup: its parameters are filed in the keychain under
    // its id, so another remote of the same name would not find them.
    RcloneRemote vault = rcloneRemote("vault", "crypt");

    // Connecting does not create the base folder, as the first check in operationsRoundTrip shows.
    // A failed connect throws out of here and into the test.
    std::unique_ptr<RcloneProvider> connected(const QString& path = "base") {
        auto provider = std::make_unique<RcloneProvider>(rcloneEndpoint("vault", path), std::vector{vault}, 4);
        provider->connect({});
        return provider;
    }

private slots:
    void initTestCase() {
        // Must run before the first connect, which reads these parameters. The password is saved
        // in the obscured form because the library reveals it before use and refuses one that was
        // never obscured.
        saveRemoteParameters({{"remote", storage.path()}, {"password", obscureSecret("correct horse")}}, vault);
    }
    void cleanupTestCase() { deleteKeychainItem(remoteKeychainQuery(vault)); }

    void operationsRoundTrip() {
        auto provider = connected();
        QVERIFY(!provider->rootExists());
        // Makes the missing parents as well, so the base folder comes into being here.
        provider->createDirectory("docs/empty");
        QVERIFY(provider->rootExists());
        const QByteArray content(600000, 'q');
        // Two uneven chunks of 100000 and 500000 bytes. At this size the content spans several of
        // the blocks the crypt format encrypts one by one.
        ChunkStream stream({content.left(100000), content.mid(100000)});
        FileAttributes attributes;
        attributes.expectedSize = content.size();
        attributes.modificationDate = QDateTime::fromSecsSinceEpoch(1650000000, Qt::UTC);
        QCOMPARE(provider->write("docs/report.txt", stream, attributes, {}, {}), content.size());
        QCOMPARE(readAll(*provider->readStream("docs/report.txt")), content);
        // The hash is that of the readable content, not of the encrypted bytes on disk, so it can
        // be compared with the hash of a local file.
        QCOMPARE(provider->contentHash("docs/report.txt", {}),
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        const FileEntry stat = provider->stat("docs/report.txt");
        QCOMPARE(stat.size, content.size());
        QCOMPARE(stat.modificationDate, *attributes.modificationDate);
        QCOMPARE(describe(provider->scan(QString(), {})),
                 (QStringList{"docs d 0", "docs/empty d 0", "docs/report.txt f 600000"}));

        // On disk: neither the names (the base folder's included) nor the content can be read.
        const QMap<QString, QByteArray> onDisk = filesBelow(storage.path());
        // One file, as "docs/empty" is a folder and does not show up here. The key holds the whole
        // relative path, so looking through it covers the folder names too.
        QCOMPARE(onDisk.size(), 1);
        for (const char* plain : {"base", "docs", "report"})
            QVERIFY2(!onDisk.firstKey().contains(plain), qPrintable(onDisk.firstKey()));
        // A run of 64 equal bytes would give away content stored as it is.
        QVERIFY(!onDisk.first().contains(QByteArray(64, 'q')));

        try {
            provider->removeDirectory("docs");
            QFAIL("removed a folder holding a file");
        } catch (const DirectoryNotEmptyError& error) {
            // The leftover is named by its readable name, relative to the folder that was to be
            // removed.
            QCOMPARE(error.leftovers, QStringList{"report.txt"});
        }
        provider->deleteFile("docs/report.txt");
        // With the file gone, the empty folder inside is no obstacle.
        provider->removeDirectory("docs");
        QVERIFY(provider->scan(QString(), {}).empty());
    }

    void secretsNeverReachTheMessage() {
        // A password that was never obscured cannot be revealed: the refusal must not echo it.
        const RcloneRemote broken = rcloneRemote("broken", "crypt");
        saveRemoteParameters({{"remote", storage.path()}, {"password", "plain-Secret-42"}}, broken);
        RcloneProvider provider(rcloneEndpoint("broken", "x"), {broken}, 1);
        try {
            provider.connect({});
            QFAIL("connected with a password that is not obscured");
        } catch (const RcloneError& error) {
            QVERIFY2(!error.message.contains("plain-Secret-42"), qPrintable(error.message));
            // In a connection string the path would be followed by its closing quote. Finding both
            // together would mean that the string itself, with the password in it, had been quoted
            // in the message.
            QVERIFY(!error.message.contains(storage.path() + "'"));
        }
        // cleanupTestCase deletes the parameters of the vault alone, so this remote has to clear
        // up its own.
        deleteKeychainItem(remoteKeychainQuery(broken));
    }

    // The stream ends after 3 bytes where 10 were announced. The write must notice before the
    // existing file is touched, and reading "old" back shows that it did.
    void shortWritesLeaveTheFileAsItWas() {
        auto provider = connected();
        ChunkStream first({"old"});
        provider->write("keep.txt", first, {}, {}, {});
        ChunkStream shorter({"new"});
        FileAttributes attributes;
        attributes.expectedSize = 10;
        QVERIFY_THROWS_EXCEPTION(IncompleteTransferError, provider->write("keep.txt", shorter, attributes, {}, {}));
        QCOMPARE(readAll(*provider->readStream("keep.txt")), QByteArray("old"));
        // Removed so that the count of files on disk in the next test comes out right.
        provider->deleteFile("keep.txt");
    }

    void jobFromALocalFolderSyncsToTheVault() {
        QTemporaryDir source;
        writeFile(source.filePath("a.txt"), "alpha");
        writeFile(source.filePath("sub/b.bin"), QByteArray(700000, 'b'));
        writeFile(source.filePath("sub/deeper/c.txt"), "gamma");
        QDir().mkpath(source.filePath("empty"));

        SyncJob job;
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("to the vault");
        job.syncMode = SyncMode::mirror;
        FolderPair pair;
        pair.id = QUuid::createUuid();
        pair.source = localEndpoint(source.path());
        pair.target = rcloneEndpoint("vault", "job");
        job.pairs.push_back(pair);
        const std::vector remotes{vault};

        SyncOrchestrator orchestrator(job, remotes);
        orchestrator.runComparison({});
        // Makes sure the first comparison found something to do; otherwise the sync below could
        // succeed by copying nothing.
        QVERIFY(!nonIdenticalPaths(orchestrator.comparisonTrees()).isEmpty());
        const SyncResult result = orchestrator.runSync(orchestrator.comparisonTrees(), {});
        // The message may be built even when the check passes, and front must not be called on an
        // empty list, hence the second test for empty.
        QVERIFY2(result.errors.empty(), qPrintable(result.errors.empty() ? QString() : result.errors.front().message));
        QCOMPARE(result.filesCopied, 3);

        // A fresh orchestrator has to read both sides again. Finding no difference shows that the
        // encrypting remote gives back what the comparison needs, so a second run would copy
        // nothing.
        SyncOrchestrator again(job, remotes);
        again.runComparison({});
        QCOMPARE(nonIdenticalPaths(again.comparisonTrees()), QStringList{});
        // Three files and three folders: "sub", "sub/deeper" and "empty".
        QCOMPARE(again.comparisonTrees().value(pair.id).entries.size(), size_t(6));

        const QMap<QString, QByteArray> onDisk = filesBelow(storage.path());
        // Holds only because the earlier tests deleted the files they wrote to the same storage.
        QCOMPARE(onDisk.size(), 3);
        for (auto it = onDisk.begin(); it != onDisk.end(); ++it) {
            QVERIFY2(!it.key().contains("a.txt") && !it.key().contains("sub") && !it.key().contains("job"),
                     qPrintable(it.key()));
            QVERIFY(!it.value().contains("alpha") && !it.value().contains("gamma") &&
                    !it.value().contains(QByteArray(64, 'b')));
        }
    }
};

QTEST_GUILESS_MAIN(TestRcloneProviderCrypt)
#include "TestRcloneProviderCrypt.moc"
