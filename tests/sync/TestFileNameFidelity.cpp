// Names reach the written side byte for byte: names that are not UTF-8, and decomposed
// spellings, through whole runs of local folder pairs.

#include "ModelFixtures.h"
#include "TestHome.h"

#include "sync/SyncOrchestrator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <dirent.h>

using namespace ordel;
using namespace ordel::test;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

/// Removes what the test made; QTemporaryDir cannot remove names that are not UTF-8.
auto removedAtEnd(const TestHome& home) {
    // The guard holds its own copy of the path. Declare it after the TestHome, so that it is
    // destroyed first and the folder is emptied before QTemporaryDir tries.
    return qScopeGuard([path = home.path()] { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path}); });
}

/// The stored names in a folder, as bytes, sorted.
QList<QByteArray> storedNames(const QByteArray& folder) {
    QList<QByteArray> names;
    DIR* stream = opendir(folder.constData());
    // A folder that cannot be opened gives the same empty list as an empty folder.
    if (!stream)
        return names;
    while (const dirent* entry = readdir(stream))
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.append(entry->d_name);
    closedir(stream);
    // readdir promises no order, so the names are sorted by their bytes to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// runSync works on the trees that runComparison left in the orchestrator, so the order is fixed.
// Each call builds a new orchestrator: a second run can't lean on what this object held.
SyncResult runJob(const SyncJob& job) {
    SyncOrchestrator orchestrator(job, {});
    orchestrator.runComparison({});
    return orchestrator.runSync(orchestrator.comparisonTrees(), {});
}

SyncResult runJob(const QString& source, const QString& target, SyncMode mode) {
    return runJob(localJob(source, target, mode));
}

} // namespace

class TestFileNameFidelity : public QObject {
    Q_OBJECT

private slots:
    void nameThatIsNotUtf8SyncsWithItsFolder_data() {
        QTest::addColumn<SyncMode>("mode");
        QTest::newRow("mirror") << SyncMode::mirror;
        QTest::newRow("two-way") << SyncMode::twoWay;
    }
    void nameThatIsNotUtf8SyncsWithItsFolder() {
        QFETCH(SyncMode, mode);
        TestHome home;
        const auto cleanup = removedAtEnd(home);
        const QByteArray source = native(home.file("source")), target = native(home.file("target"));
        QDir().mkpath(home.file("source/archive"));
        QDir().mkpath(home.file("target/archive"));
        // In Latin-1 the byte e9 is an accented e; in UTF-8 it would open a three-byte sequence,
        // which the "." after it breaks, so the name has no valid UTF-8 reading.
        writeRawFile(source + "/archive/caf\xe9.txt", "latin-1 name");
        writeRawFile(source + "/archive/plain.txt", "plain");
        writeRawFile(target + "/archive/gone.txt", "only on the target");
        // The bytes ff and fe occur nowhere in UTF-8, so no part of this name can be decoded.
        writeRawFile(source + "/\xff\xfe", "at the top");

        const SyncResult result = runJob(home.file("source"), home.file("target"), mode);

        QVERIFY(result.errors.empty());
        QCOMPARE(readRawFile(target + "/archive/caf\xe9.txt"), QByteArray("latin-1 name"));
        QCOMPARE(readRawFile(target + "/archive/plain.txt"), QByteArray("plain"));
        QCOMPARE(readRawFile(target + "/\xff\xfe"), QByteArray("at the top"));
        // With no earlier run to remember, two-way takes gone.txt for a new file and copies it to
        // the source; mirror deletes it from the target.
        const QList<QByteArray> expectedArchive = mode == SyncMode::mirror
            ? QList<QByteArray>{"caf\xe9.txt", "plain.txt"}
            : QList<QByteArray>{"caf\xe9.txt", "gone.txt", "plain.txt"};
        QCOMPARE(storedNames(target + "/archive"), expectedArchive);
        const QList<QByteArray> sourceArchive = mode == SyncMode::mirror
            ? QList<QByteArray>{"caf\xe9.txt", "plain.txt"}
            : expectedArchive;
        QCOMPARE(storedNames(source + "/archive"), sourceArchive);
        // Three files go from source to target in both modes; two-way adds gone.txt in the other
        // direction, which makes four.
        QCOMPARE(result.filesCopied, mode == SyncMode::mirror ? 3 : 4);
        // A second run finds both sides alike.
        const SyncResult again = runJob(home.file("source"), home.file("target"), mode);
        QCOMPARE(again.filesCopied + again.filesDeleted, 0);
        QVERIFY(again.errors.empty());
    }

    void twoWayMemoryKnowsTheBytes_data() {
        QTest::addColumn<QByteArray>("name");
        // Both rows hold the same word: c3 a9 is the accented letter in UTF-8, e9 the same letter
        // in Latin-1.
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9.txt");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.txt");
    }
    void twoWayMemoryKnowsTheBytes() {
        QFETCH(QByteArray, name);
        // The memory of the last run must name the item by its bytes, or a deletion on one
        // side would come back as a new file from the other.
        TestHome home;
        const QByteArray source = native(home.file("source")), target = native(home.file("target"));
        QDir().mkpath(home.file("source"));
        QDir().mkpath(home.file("target"));
        writeRawFile(source + "/" + name, "content");
        writeRawFile(source + "/stays.txt", "keeps the source from looking emptied");
        // The memory of a two-way run is stored under the pair's id, so both runs use this one
        // job.
        const SyncJob job = localJob(home.file("source"), home.file("target"), SyncMode::twoWay);
        QVERIFY(runJob(job).errors.empty());
        QCOMPARE(readRawFile(target + "/" + name), QByteArray("content"));
        // The deletion goes through unlink with the stored bytes, since a QString path could not
        // name the Latin-1 file.
        QCOMPARE(unlink((source + "/" + name).constData()), 0);

        const SyncResult result = runJob(job);

        QVERIFY(result.errors.empty());
        // One deletion means the run took the missing name for a deletion on the source. Had the
        // memory not matched the bytes, the target's file would have been copied back instead.
        QCOMPARE(result.filesDeleted, 1);
        QCOMPARE(storedNames(target), QList<QByteArray>{"stays.txt"});
    }

    void newItemsKeepTheSpellingOfTheirSide() {
        TestHome home;
        const QByteArray source = native(home.file("source")), target = native(home.file("target"));
        writeFile(home.file("source/Zoe\u0308.txt"), "decomposed");
        // The source spells the folder with e and the combining accent U+0301, the target below
        // with the single letter U+00E9. They are different bytes for the same text, and the run
        // has to pair them.
        writeFile(home.file("source/cafe\u0301/new.txt"), "into a folder the target spells composed");
        writeFile(home.file("source/Re\u0301sume\u0301/inner.txt"), "a whole new decomposed folder");
        QDir().mkpath(home.file("target/caf\u00e9"));

        const SyncResult result = runJob(home.file("source"), home.file("target"), SyncMode::mirror);

        QVERIFY(result.errors.empty());
        // The order is by bytes: R (52), Z (5a), c (63). The new items arrive decomposed as on the
        // source, while the existing folder keeps its composed name and gets no decomposed twin
        // beside it.
        QCOMPARE(storedNames(target), (QList<QByteArray>{"Re\xcc\x81sume\xcc\x81", "Zoe\xcc\x88.txt", "caf\xc3\xa9"}));
        QCOMPARE(storedNames(target + "/caf\xc3\xa9"), QList<QByteArray>{"new.txt"});
        QCOMPARE(readRawFile(target + "/Re\xcc\x81sume\xcc\x81/inner.txt"), QByteArray("a whole new decomposed folder"));
    }
};

QTEST_GUILESS_MAIN(TestFileNameFidelity)
#include "TestFileNameFidelity.moc"
