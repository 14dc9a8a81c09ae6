/*
 * Exercises the stored memory of a two-way sync: how a pair's folders are turned into identities,
 * how records travel to and from a JSON file, and how new records are made after a sync. A typical
 * slot builds a pair, puts a file at the path derived from the pair's id, by saving or by writing
 * raw text, then loads it and compares. Rejected files show up as an empty result plus a warning,
 * which is read from the shared log stream. Because that stream and the home folder outlive a
 * single slot, the log is drained before each test, and saveAndLoad has to be the first slot that
 * saves.
 */
#include "compare/BaselineStore.h"

#include "model/LogStream.h"
#include "platform/VolumeQueries.h"
#include "CompareFixtures.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

using namespace ordel;
using namespace ordel::BaselineStore;
using ordel::test::localEndpoint;
using ordel::test::pairOf;

namespace {

// The quarter second shows whether fractions survive, and .25 has an exact binary form, so the
// stored number can be compared without tolerance.
const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);

/// The log lines of category "Baseline" since the last call.
QStringList baselineLogLines() {
    QStringList lines;
    // The zero wait ends the loop once nothing is queued. Entries of other categories or levels
    // are taken out too and are lost to later readers.
    while (auto entry = LogStream::shared().next(std::chrono::milliseconds(0)))
        if (entry->category == "Baseline" && entry->level == LogLevel::warning)
            lines << entry->message;
    return lines;
}

// Gives the permission bits without the file type. The struct starts zeroed, so a failed stat
// yields 0, which matches none of the modes expected here.
mode_t permissionsOf(const QString& path) {
    struct stat values {};
    ::stat(QFile::encodeName(path).constData(), &values);
    return values.st_mode & 07777;
}

// The two sides differ on purpose, 12 bytes at t0 against 30 bytes one second later, so a record
// made from the entry reveals which side each value came from.
ComparisonEntry entry(const QString& path, FileAction action, bool onSource, bool onTarget, bool isDirectory = false) {
    ComparisonEntry result;
    if (onSource)
        result.sourceEntry = FileEntry{.relativePath = path, .size = 12, .modificationDate = t0, .isDirectory = isDirectory};
    if (onTarget)
        result.targetEntry = FileEntry{.relativePath = path, .size = 30, .modificationDate = t0.addSecs(1), .isDirectory = isDirectory};
    result.decide(action);
    return result;
}

} // namespace

// One home_ serves all slots, so a memory saved by one slot can still lie in the state folder when
// the next one runs.
class TestBaselineStore : public QObject {
    Q_OBJECT

    test::TestHome home_;

private slots:
    // QtTest calls this before each slot and each data row. Without it, a warning left by an
    // earlier row would break the exact log comparisons.
    void init() { baselineLogLines(); }

    void identities() {
        Endpoint sftp;
        sftp.type = EndpointType::sftp;
        sftp.sftpHost = "nas";
        sftp.path = "/data";
        // With no user and no port set, the @ stays and port 22 is written out, so an unset port
        // and an explicit 22 give the same text.
        QCOMPARE(endpointIdentity(sftp), QString("sftp://@nas:22/data"));
        sftp.sftpUsername = "ann";
        sftp.sftpPort = 2222;
        QCOMPARE(endpointIdentity(sftp), QString("sftp://ann@nas:2222/data"));
        Endpoint noHost;
        noHost.type = EndpointType::sftp;
        QCOMPARE(endpointIdentity(noHost), QString("sftp://@:22"));
        Endpoint rclone;
        rclone.type = EndpointType::rclone;
        rclone.rcloneRemote = "r";
        rclone.path = "p";
        // A path without a leading slash gets one, which keeps the remote name and the path apart.
        QCOMPARE(endpointIdentity(rclone), QString("rclone://r/p"));
        rclone.rcloneRemote.reset();
        QCOMPARE(endpointIdentity(rclone), QString("rclone:///p"));

        const QString existing = home_.file("folder");
        QDir().mkpath(existing);
        // The folder has to exist for its volume to be looked up, hence the mkpath before. The
        // UUID tells apart two volumes mounted at the same path.
        QCOMPARE(endpointIdentity(localEndpoint(existing)), "file://" + volumeUuidForPath(existing) + existing);
        QCOMPARE(endpointIdentity(localEndpoint(existing)), endpointIdentity(localEndpoint(existing)));
        // A folder that doesn't exist has no volume to ask, so a question mark takes the place of
        // the UUID.
        QCOMPARE(endpointIdentity(localEndpoint(home_.file("missing"))), "file://?" + home_.file("missing"));
        // The tilde is expanded before the identity is formed, so both spellings of one folder
        // share a memory.
        QCOMPARE(endpointIdentity(localEndpoint("~/folder")), endpointIdentity(localEndpoint(existing)));
    }

    void pathOfTheMemory() {
        const QUuid id = QUuid::createUuid();
        QCOMPARE(baselinePath(id), home_.path() + "/.config/ordel/state/" + id.toString(QUuid::WithoutBraces).toUpper() + ".json");
    }

    void saveAndLoad() {
        const FolderPair pair = pairOf(localEndpoint(home_.file("s")), localEndpoint(home_.file("t")));
        // Nothing has been saved for this pair yet, so the result is empty rather than an empty
        // set of records.
        QVERIFY(!loadBaseline(pair));
        BaselineRecords records;
        records.insert("a/file.txt", {12, t0, t0.addMSecs(1500), false});
        records.insert("a", {0, t0, t0, true});
        records.insert(QString::fromUtf8("caf\u00e9"), {1, t0, t0, false});
        // Quote, backslash, tab and control character need JSON escapes, and the emoji lies beyond
        // 16 bits. The date ends in .127 s, which has no exact binary fraction, so it also checks
        // that milliseconds survive storage as seconds.
        records.insert(QString::fromUtf8("odd \"name\" \\ with\ttab\u0001 and \U0001F600"), {2, t0.addMSecs(-123), t0, false});
        saveBaseline(records, pair);

        // Folder and file are open to their owner alone, since the memory lists the names of the
        // user's files.
        QCOMPARE(permissionsOf(stateFolder()), mode_t(0700));
        QCOMPARE(permissionsOf(baselinePath(pair.id)), mode_t(0600));
        // Hidden entries are counted as well, so a temporary file left behind by saving would make
        // this 2. It also relies on no earlier slot having saved.
        QCOMPARE(QDir(stateFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
        const QByteArray data = test::readFile(baselinePath(pair.id));
        QVERIFY(!data.contains('\n'));
        const QJsonObject record = QJsonDocument::fromJson(data).object()["records"].toObject()["a/file.txt"].toObject();
        QCOMPARE(record["size"].toInteger(), 12);
        // Dates are stored as seconds since the epoch with a fraction: 1700000000250 ms becomes
        // 1700000000.25.
        QCOMPARE(record["sourceDate"].toDouble(), 1'700'000'000.25);
        QCOMPARE(record["isDirectory"].toBool(), false);

        const std::optional<BaselineRecords> loaded = loadBaseline(pair);
        QVERIFY(loaded);
        QCOMPARE(*loaded, records);
        // This covers the first load as well: a memory that doesn't exist yet is normal and logs
        // no warning.
        QVERIFY(baselineLogLines().isEmpty());

        // The swapped pair keeps its id and so finds the same file; the stored endpoints are
        // accepted in reverse order.
        FolderPair swapped = pair;
        std::swap(swapped.source, swapped.target);
        QVERIFY(loadBaseline(swapped));

        // A save replaces the whole memory instead of merging into it: of four records three
        // remain, and the file mode is the same after the rewrite.
        records.remove("a");
        saveBaseline(records, pair);
        QCOMPARE(loadBaseline(pair)->size(), 3);
        QCOMPARE(permissionsOf(baselinePath(pair.id)), mode_t(0600));
    }

    void swappedSidesSeeTheirOwnDates() {
        const FolderPair pair = pairOf(localEndpoint(home_.file("s")), localEndpoint(home_.file("t")));
        BaselineRecords records;
        records.insert("f", {12, t0, t0.addDays(1), false});
        saveBaseline(records, pair);
        FolderPair swapped = pair;
        std::swap(swapped.source, swapped.target);
        const std::optional<BaselineRecords> loaded = loadBaseline(swapped);
        QVERIFY(loaded);
        // The dates trade places with the folders. The file holds t0 for s and t0 plus a day for
        // t, and s is now the target, so t0 becomes the target date.
        QCOMPARE(loaded->value("f"), (BaselineRecord{12, t0.addDays(1), t0, false}));
        // Reading with swapped sides leaves the file as it was, so the first orientation still
        // gets its own order.
        QCOMPARE(loadBaseline(pair)->value("f"), records.value("f"));
        QVERIFY(baselineLogLines().isEmpty());
    }

    void otherFoldersAreIgnored() {
        const FolderPair pair = pairOf(localEndpoint(home_.file("s")), localEndpoint(home_.file("t")));
        // Even a memory without records stores its endpoints, which is all that the check below
        // needs.
        saveBaseline({}, pair);
        FolderPair moved = pair;
        // The id, and with it the file, stays the same while the target moves. The records
        // describe another folder then, and using them could pass off missing files as deletions.
        moved.target.path = home_.file("elsewhere");
        QVERIFY(!loadBaseline(moved));
        const QString uuid = pair.id.toString(QUuid::WithoutBraces).toUpper();
        QCOMPARE(baselineLogLines(), QStringList{"Two-way memory for pair " + uuid + " was made with other folders: ignored"});
        FolderPair otherPort = pair;
        // Changing the type alone, with the path kept, is enough to give the endpoint another
        // identity.
        otherPort.target.type = EndpointType::sftp;
        QVERIFY(!loadBaseline(otherPort));
    }

    void unreadableMemory_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{not json");
        QTest::newRow("no records") << QByteArray(R"({"endpoints":["a","b"]})");
        // One malformed record discards the whole memory. The endpoints a and b don't match the
        // pair either, yet the slot expects the "unreadable" warning, so the shape is checked
        // before the folders.
        QTest::newRow("record without isDirectory")
            << QByteArray(R"({"endpoints":["a","b"],"records":{"x":{"size":1,"sourceDate":1,"targetDate":2}}})");
        QTest::newRow("size not an integer")
            << QByteArray(R"({"endpoints":["a","b"],"records":{"x":{"size":1.5,"sourceDate":1,"targetDate":2,"isDirectory":false}}})");
        QTest::newRow("endpoint not a text") << QByteArray(R"({"endpoints":[1],"records":{}})");
        // Valid JSON, but the top level has to be an object.
        QTest::newRow("array") << QByteArray("[]");
    }
    void unreadableMemory() {
        QFETCH(QByteArray, content);
        const FolderPair pair = pairOf(localEndpoint(home_.file("s")), localEndpoint(home_.file("t")));
        test::writeFile(baselinePath(pair.id), content);
        QVERIFY(!loadBaseline(pair));
        const QString uuid = pair.id.toString(QUuid::WithoutBraces).toUpper();
        QCOMPARE(baselineLogLines(), QStringList{"Two-way memory unreadable for pair " + uuid + ": ignored"});
    }

    void unknownKeysAreIgnored() {
        const FolderPair pair = pairOf(localEndpoint(home_.file("s")), localEndpoint(home_.file("t")));
        const QStringList ids = endpointIdentities(pair);
        // The identities must be the pair's own, or the file would be ignored as made with other
        // folders. The two-argument arg fills both places in one pass, so a percent sign in the
        // first identity can't be mistaken for a marker.
        test::writeFile(baselinePath(pair.id),
                        QString(R"({"endpoints":["%1","%2"],"extra":1,"records":{"x":{"size":3,"sourceDate":1.5,"targetDate":2,"isDirectory":true,"more":0}}})")
                            .arg(ids[0], ids[1]).toUtf8());
        const std::optional<BaselineRecords> loaded = loadBaseline(pair);
        QVERIFY(loaded);
        // Whole and fractional seconds are both accepted: 1.5 becomes 1500 ms and 2 becomes 2000
        // ms.
        QCOMPARE(loaded->value("x"), (BaselineRecord{3, QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC),
                                                     QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC), true}));
    }

    void savingFailsCleanly() {
        test::TestHome blocked;
        // A plain file sits where the state folder belongs, so the folder can't be made. Saving
        // has to report that by its exception and leave the file's content alone.
        test::writeFile(blocked.file(".config/ordel/state"), "a file in the way");
        const FolderPair pair = pairOf(localEndpoint("/s"), localEndpoint("/t"));
        QVERIFY_THROWS_EXCEPTION(BaselineSaveError, saveBaseline({}, pair));
        QCOMPARE(test::readFile(blocked.file(".config/ordel/state")), QByteArray("a file in the way"));
    }

    void deleting() {
        const FolderPair pair = pairOf(localEndpoint("/s"), localEndpoint("/t"));
        // Deleting a memory that was never saved must pass without an exception.
        deleteBaseline(pair);
        saveBaseline({}, pair);
        QVERIFY(QFile::exists(baselinePath(pair.id)));
        deleteBaseline(pair);
        QVERIFY(!QFile::exists(baselinePath(pair.id)));
    }

    void makingRecords() {
        BaselineRecords old;
        // Size and dates that occur nowhere in the tree, so a record carried over unchanged is
        // easy to tell from a new one.
        const BaselineRecord stale{99, t0.addDays(-1), t0.addDays(-1), false};
        for (const char* path : {"copied", "failed", "deleted", "excluded", "conflict", "skipped", "vanished", "ident"})
            old.insert(path, stale);
        ComparisonTree tree;
        tree.entries = {entry("conflict", FileAction::conflict, true, true),
                        entry("copied", FileAction::copyToTarget, true, true),
                        entry("back", FileAction::copyToSource, false, true),
                        entry("deleted", FileAction::deleteFromTarget, false, true),
                        entry("dir", FileAction::copyToTarget, true, false, true),
                        entry("excluded", FileAction::copyToTarget, true, true),
                        entry("failed", FileAction::copyToTarget, true, true),
                        entry("ident", FileAction::identical, true, true),
                        entry("same-dir", FileAction::identical, true, true, true),
                        entry("skipped", FileAction::skip, true, true),
                        entry("user-identical", FileAction::copyToTarget, true, true)};
        // Index 5 is "excluded". Its path is also in applied below, which shows that the exclusion
        // wins and the old record stays.
        tree.entries[5].isTemporarilyExcluded = true;
        // Index 10 was decided as a copy, and only its action is changed afterwards. Such an entry
        // was not found identical by the comparison, so it earns no new record.
        tree.entries[10].action = FileAction::identical;
        const PathSet applied{"copied", "back", "deleted", "dir", "excluded"};
        const BaselineRecords made = makeBaselineRecords(old, tree, applied);

        // After a copy both sides carry the origin's size and date: 12 bytes at t0 here, and 30
        // bytes at one second later for "back", which went the other way.
        QCOMPARE(made.value("copied"), (BaselineRecord{12, t0, t0, false}));
        QCOMPARE(made.value("back"), (BaselineRecord{30, t0.addSecs(1), t0.addSecs(1), false}));
        QVERIFY(!made.contains("deleted"));
        // Folders are recorded with size 0, although the entry itself says 12.
        QCOMPARE(made.value("dir"), (BaselineRecord{0, t0, t0, true}));
        QCOMPARE(made.value("excluded"), stale);
        // Not in applied, so the sides still differ and the last agreed state has to be kept for
        // the next comparison.
        QCOMPARE(made.value("failed"), stale);
        QCOMPARE(made.value("conflict"), stale);
        QCOMPARE(made.value("skipped"), stale);
        // Identical entries need no applied path. Each side keeps its own date, and the size is
        // the source's 12.
        QCOMPARE(made.value("ident"), (BaselineRecord{12, t0, t0.addSecs(1), false}));
        QCOMPARE(made.value("same-dir"), (BaselineRecord{0, t0, t0.addSecs(1), true}));
        QVERIFY(!made.contains("user-identical"));
        // In the old records but in neither listing any more, so it is dropped.
        QVERIFY(!made.contains("vanished"));
        // Guards against extra records: four applied or kept by failure, three kept otherwise and
        // two identical make nine.
        QCOMPARE(made.size(), 9);
    }
};

// The moc file is included below because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestBaselineStore)
#include "TestBaselineStore.moc"
