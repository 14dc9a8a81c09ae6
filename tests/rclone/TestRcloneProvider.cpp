// The rclone backend over local folders through the real library: creation, stored spellings,
// the scan with filters and clashes, folder removal, refusals and parity with the local backend.

#include "ProviderContract.h"
#include "RcloneRemotesFixture.h"
#include "TestHome.h"

#include "model/Texts.h"
#include "providers/LocalProvider.h"
#include "providers/ProviderErrors.h"
#include "rclone/RcloneError.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace ordel;
using namespace ordel::test;

namespace {

// Every item carries the same time, 10:00:00.123456789 UTC on 1 May 2024. Tests of
// entriesOfListing rely on it to work out an item's age and to expect 123 milliseconds once the
// finer digits are dropped.
RcloneItem item(const QString& path, bool isDir = false, qint64 size = 1) {
    return {path, size, QStringLiteral("2024-05-01T10:00:00.123456789Z"), isDir};
}

// Keeps the order of the listing, so a comparison with a QStringList checks the order of the
// entries as well as their names.
QStringList paths(const FileListing& entries) {
    QStringList result;
    for (const FileEntry& entry : entries)
        result.append(entry.relativePath);
    return result;
}

// Turns a thrown RcloneError into its status and a run without one into 0, so a single QCOMPARE
// shows both that the operation failed and how. Any other exception type passes through to the
// test.
template <typename Operation>
int statusOf(Operation operation) {
    try {
        operation();
    } catch (const RcloneError& error) {
        return error.status;
    }
    return 0;
}

// One visible name in two Unicode spellings: é as the single code point U+00E9, and a plain e
// followed by the combining accent U+0301. QString compares code units, so the two count as
// different strings and a test can tell which spelling an entry carries.
const QString composed = QStringLiteral("Caf\u00e9.txt");
const QString decomposed = QStringLiteral("Cafe\u0301.txt");

} // namespace

// Two kinds of test share this class. Some feed made-up input to entriesOfListing, parseModTime or
// remotePath and need no connection; the others lay files in the temporary folder and reach them
// through a connected provider or a whole mirror run. Slots ending in _data supply the rows for
// the slot of the same name. The home member is declared first, so it is built before the folder
// and destroyed after it.
class TestRcloneProvider : public QObject {
    Q_OBJECT

    TestHome home;
    // One folder serves the whole class. Its path stays the same throughout, while init clears its
    // contents.
    QTemporaryDir folder;

    QString at(const QString& relative) const { return folder.filePath(relative); }

private slots:
    // Qt Test calls this before every test function and every data row, so no test may count on
    // files left by an earlier one. The Hidden flag matters because several tests leave dot files
    // behind, which would otherwise turn up in later scans.
    void init() {
        for (const QString& name : QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            QFileInfo(at(name)).isDir() ? (void)QDir(at(name)).removeRecursively() : (void)QFile::remove(at(name));
    }

    void scanConcurrency_data() {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("stored");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("negative") << -3 << 1;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("16") << 16 << 16;
    }
    void scanConcurrency() {
        QFETCH(int, given);
        QFETCH(int, stored);
        // A requested count below 1 is raised to 1, so -3 gives 1, while 2 and 16 are taken as
        // they are.
        QCOMPARE(RcloneProvider(rcloneEndpoint("d", "/"), {}, given).scanConcurrency(), stored);
        // A provider made straight from a connection string is given no count and settles on 8.
        QCOMPARE(RcloneProvider::withConnectionString(":local:/")->scanConcurrency(), 8);
    }

    void remotePaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sent");
        QTest::newRow("below a stored folder") << "a/b/c/d.txt" << "S/c/d.txt";
        QTest::newRow("the stored folder itself") << "a/b" << "S";
        QTest::newRow("a sibling") << "a/x.txt" << "a/x.txt";
        QTest::newRow("the longest ancestor wins") << "a/b/e/f" << "T/f";
    }
    void remotePaths() {
        QFETCH(QString, path);
        QFETCH(QString, sent);
        auto provider = RcloneProvider::withConnectionString(":local:/");
        // Keys are paths as the program shows them, values the spelling stored on the remote, both
        // counted from the root. The longest key that is the path itself or an ancestor of it is
        // replaced and the rest is kept: "a/b/c/d.txt" becomes "S/c/d.txt". For "a/b/e/f" both
        // keys fit and the longer one wins, giving "T/f" and not "S/e/f". "a/x.txt" shares only
        // "a", which is no key, and stays as it is.
        PathMap<QString> diskPaths;
        diskPaths.insert("a/b", "S");
        diskPaths.insert("a/b/e", "T");
        provider->setDiskPaths(diskPaths);
        QCOMPARE(provider->remotePath(path), sent);
    }

    void unsafePathsSendNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("empty") << "";
        QTest::newRow("leading slash") << "/etc/passwd";
        QTest::newRow("two slashes") << "a//b";
        QTest::newRow("dot") << "a/./b";
        QTest::newRow("dot dot") << "../x";
    }
    // Every operation has to check the path before it does anything else. The error type is what
    // proves it: a refusal by the library would not be an UnsafePathError.
    void unsafePathsSendNothing() {
        QFETCH(QString, path);
        // Never connected: any call that reached the library would fail otherwise.
        auto provider = RcloneProvider::withConnectionString(":nosuchbackend:");
        QVERIFY_THROWS_EXCEPTION(UnsafePathError, provider->stat(path));
        QVERIFY_THROWS_EXCEPTION(UnsafePathError, provider->deleteFile(path));
        QVERIFY_THROWS_EXCEPTION(UnsafePathError, provider->removeDirectory(path));
        QVERIFY_THROWS_EXCEPTION(UnsafePathError, provider->createDirectory(path));
        // One chunk is asked for, so the refusal counts whether it comes when the stream is opened
        // or at the first read.
        QVERIFY_THROWS_EXCEPTION(UnsafePathError, provider->readStream(path)->next({}));
        ChunkStream stream({"x"});
        QVERIFY_THROWS_EXCEPTION(UnsafePathError, provider->write(path, stream, {}, {}, {}));
    }

    // Both spellings of the accented name map to the same composed path. Below "dir" they clash:
    // one entry remains and the folder is reported as incomplete. Below "solo" the decomposed name
    // stands alone, so it is listed under its composed path and its stored spelling is kept beside
    // it.
    void listingSpellings() {
        const RcloneProvider::ListingEntries listed = RcloneProvider::entriesOfListing(
            {item("dir", true, 4096), item("dir/" + composed), item("dir/" + decomposed), item("solo/" + decomposed),
             item("solo", true)},
            QString(), std::nullopt);
        // Five items give four entries, since the clashing file is left out. The order of the
        // listing is kept, even where a folder comes after its own file as "solo" does.
        QCOMPARE(paths(listed.entries), (QStringList{"dir", "dir/" + composed, "solo/" + composed, "solo"}));
        QCOMPARE(listed.entries[0].size, 0); // folders have no size, whatever is listed
        // A disk path is recorded only where the stored spelling differs from the listed path.
        // This is the entry already stored composed, so it has none.
        QVERIFY(!listed.entries[1].diskPath.has_value());
        QCOMPARE(listed.entries[2].diskPath.value_or(""), "solo/" + decomposed);
        QCOMPARE(listed.incompletePaths, PathSet{"dir"});
        // The map holds just the spelling that setDiskPaths and remotePath would need later. The
        // file left out of "dir" adds nothing to it.
        QCOMPARE(listed.diskPaths.size(), 1);
        QCOMPARE(listed.diskPaths.value("solo/" + composed), "solo/" + decomposed);
        // Two files and two folders: the file dropped in the clash is not counted.
        QCOMPARE(listed.counts, (ScanCount{2, 2}));
        QCOMPARE(listed.entries[1].modificationDate,
                 QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC));
    }

    void listingFilters_data() {
        QTest::addColumn<FilterSet>("filters");
        QTest::addColumn<QStringList>("kept");
        // Same order as the items in listingFilters, because the comparison is sensitive to order.
        // "keep/c.log" comes after the "skip" items on purpose: a folder's files need not stand
        // together in a listing.
        const QStringList all{"top.txt", "keep", "keep/a.txt", "skip", "skip/b.txt", "keep/c.log"};
        QTest::newRow("no filters") << FilterSet{} << all;
        // The second field of a FilterSet holds the exclusions. "skip/" drops the folder entry as
        // well as the file below it.
        QTest::newRow("exclude a folder") << FilterSet{{}, {"skip/"}, {}}
                                          << QStringList{"top.txt", "keep", "keep/a.txt", "keep/c.log"};
        QTest::newRow("exclude files") << FilterSet{{}, {"*.log"}, {}}
                                       << QStringList{"top.txt", "keep", "keep/a.txt", "skip", "skip/b.txt"};
        // The first field holds the inclusions. Once one is given, whatever lies outside it is
        // dropped: "top.txt" as well as "skip" and its file.
        QTest::newRow("include a folder: top-level files are outside")
            << FilterSet{{"keep/"}, {}, {}} << QStringList{"keep", "keep/a.txt", "keep/c.log"};
    }
    void listingFilters() {
        QFETCH(FilterSet, filters);
        QFETCH(QStringList, kept);
        const RcloneProvider::ListingEntries listed = RcloneProvider::entriesOfListing(
            {item("top.txt"), item("keep", true), item("keep/a.txt"), item("skip", true), item("skip/b.txt"),
             item("keep/c.log")},
            QString(), filters);
        QCOMPARE(paths(listed.entries), kept);
    }

    // A temporary left by an interrupted write is noted by its name and its age. The "*.tmp"
    // exclusion does not hide it, but an excluded folder hides everything below it at any depth,
    // so the two under "skip" are not reported. A name with something after ".tmp" does not match
    // either.
    void listingNotesStaleTemporaries() {
        const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC); // the items are two hours older
        const RcloneProvider::ListingEntries listed = RcloneProvider::entriesOfListing(
            {item(".ordel-0123abcd.tmp"), item("skip", true), item("skip/.ordel-0123abcd.tmp"),
             item("skip/deeper", true), item("skip/deeper/.ordel-0123abcd.tmp"),
             item("keep", true), item("keep/.ordel-89abcdef.tmp"), item("keep/.ordel-89abcdef.tmp.bak")},
            QString(), FilterSet{{}, {"skip/", "*.tmp"}, {}}, now);
        QCOMPARE(listed.staleTemporaries, (PathSet{".ordel-0123abcd.tmp", "keep/.ordel-89abcdef.tmp"}));
        // Taking 5400 seconds off noon gives 10:30, which makes the item about half an hour old,
        // and it is no longer noted. The age limit therefore lies between that and the two hours
        // above.
        QCOMPARE(RcloneProvider::entriesOfListing({item(".ordel-0123abcd.tmp")}, QString(), std::nullopt,
                                                  now.addSecs(-5400)).staleTemporaries,
                 PathSet{});
    }

    // The same rule through a whole mirror run. All three leftovers have the same form of name and
    // none exists in the source, so only their age tells them apart: 7200 seconds for the two that
    // must go, 60 for the one that must stay.
    void syncRemovesStaleTemporariesOnly() {
        QTemporaryDir source;
        writeFile(source.filePath("sub/kept.txt"), "kept");
        writeAgedFile(at("sub/.ordel-0123abcd.tmp"), "left by a run that was killed", 7200);
        writeAgedFile(at(".ordel-0a1b2c3d.tmp"), "left at the top", 7200);
        writeAgedFile(at("sub/.ordel-89abcdef.tmp"), "a write still going on", 60);
        const SyncResult result = mirrorToRemote(source.path(), rcloneEndpoint("disk", folder.path()),
                                                 {rcloneRemote("disk", "local")});
        QCOMPARE(result.errors.size(), 0);
        QVERIFY(!QFile::exists(at("sub/.ordel-0123abcd.tmp")));
        QVERIFY(!QFile::exists(at(".ordel-0a1b2c3d.tmp")));
        // The contents are compared too, so a temporary that was removed and written again would
        // not pass for one left alone.
        QCOMPARE(readFile(at("sub/.ordel-89abcdef.tmp")), QByteArray("a write still going on"));
        QCOMPARE(readFile(at("sub/kept.txt")), QByteArray("kept"));
    }

    // Digits beyond milliseconds are cut off, not rounded: .987654321 gives 987. Shorter fractions
    // are scaled, so .5 gives 500 and .25 gives 250. Offsets are taken off to reach UTC: 14:00 at
    // +02:00 and 07:30 at -0430 are both noon.
    void modTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        QTest::newRow("UTC without fraction") << "2024-05-01T12:00:00Z" << noon;
        QTest::newRow("nanoseconds") << "2024-05-01T12:00:00.987654321Z" << noon.addMSecs(987);
        QTest::newRow("one fractional digit") << "2024-05-01T12:00:00.5Z" << noon.addMSecs(500);
        QTest::newRow("positive offset") << "2024-05-01T14:00:00.25+02:00" << noon.addMSecs(250);
        QTest::newRow("negative offset without colon") << "2024-05-01T07:30:00-0430" << noon;
        // Unreadable text gives the first day of year 1, a valid date far older than any real
        // file, and no exception.
        QTest::newRow("unreadable") << "yesterday" << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        // A time without a zone is treated like unreadable text and is not taken for UTC or local
        // time.
        QTest::newRow("no zone") << "2024-05-01T12:00:00" << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    }
    void modTimes() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(parseModTime(text), expected);
    }

    void scanOfAFolderAndBelowIt() {
        writeFile(at("sub/deep/x.txt"), "xx");
        writeFile(at("top.txt"), "t");
        auto provider = connectedLocalProvider(folder.path());
        QList<ScanCount> reported;
        provider->setOnScanProgress([&](ScanCount count) { reported.append(count); });
        // Each line gives the path, d or f for folder or file, and the size, which is 0 for
        // folders.
        QCOMPARE(describe(provider->scan(QString(), {})),
                 (QStringList{"sub d 0", "sub/deep d 0", "sub/deep/x.txt f 2", "top.txt f 1"}));
        // Checked before the second scan, because the callback stays set and further counts would
        // go into the same list.
        QCOMPARE(reported.last(), (ScanCount{2, 2}));
        // Paths stay relative to the provider's root even when the scan starts lower down, and the
        // folder scanned is not an entry of its own result.
        QCOMPARE(describe(provider->scan("sub", {})), (QStringList{"sub/deep d 0", "sub/deep/x.txt f 2"}));
    }

    // Connecting to a base folder that does not exist succeeds, and scanning it gives an empty
    // listing where an error might be expected. Such a scan must also leave the stored spellings
    // alone, which the last check shows with "a" still leading to "b".
    void scanOfAMissingBaseFolderIsEmpty() {
        auto provider = connectedLocalProvider(at("missing"));
        PathMap<QString> diskPaths;
        diskPaths.insert("a", "b");
        provider->setDiskPaths(diskPaths);
        QVERIFY(!provider->rootExists());
        QVERIFY(provider->scan(QString(), {}).empty());
        QCOMPARE(provider->remotePath("a"), "b");
    }

    // LocalProvider serves as the yardstick. The tree holds what the two backends could treat
    // differently: a decomposed name, a hidden empty file, a larger file and nested empty folders.
    void parityWithTheLocalBackend() {
        writeFile(at("a/b/c.txt"), "hello");
        writeFile(at("a/" + decomposed), "nfd");
        writeFile(at(".hidden"), "");
        writeFile(at("big.bin"), QByteArray(300000, 'b'));
        QDir().mkpath(at("empty/inner"));
        const FileListing local = LocalProvider(folder.path(), SymlinkMode::skip, 2).scan(QString(), {});
        const FileListing viaRclone = connectedLocalProvider(folder.path())->scan(QString(), {});
        QCOMPARE(describe(viaRclone), describe(local));
        QHash<QString, FileEntry> byPath;
        for (const FileEntry& entry : local)
            byPath.insert(entry.relativePath, entry);
        for (const FileEntry& entry : viaRclone) {
            // QHash::value returns a temporary, which the const reference keeps alive for the rest
            // of the loop body. The lists were compared just before, so each path has an entry
            // here.
            const FileEntry& other = byPath.value(entry.relativePath);
            QCOMPARE(entry.diskPath.toOptional(), other.diskPath.toOptional());
            // Folder times are not compared. File times may differ by less than a second.
            if (!entry.isDirectory)
                QVERIFY2(qAbs(entry.modificationDate.msecsTo(other.modificationDate)) < 1000, qPrintable(entry.relativePath));
        }
    }

    void statOfFilesFoldersAndNothing() {
        writeFile(at("d/f.txt"), "abc");
        auto provider = connectedLocalProvider(folder.path());
        const FileEntry file = provider->stat("d/f.txt");
        QCOMPARE(file.size, 3);
        QVERIFY(!file.isDirectory);
        const FileEntry dir = provider->stat("d");
        QVERIFY(dir.isDirectory);
        QCOMPARE(dir.size, 0);
        // A missing path is an error with status 404, not an empty entry.
        QCOMPARE(statusOf([&] { provider->stat("nothing.txt"); }), 404);
    }

    // The two chunks add up to the 4 bytes returned, and both missing parent folders are made on
    // the way. The time ends in 250 milliseconds to show that the fraction of a second survives
    // being written and read back.
    void writeCreatesParentsWithTheTime() {
        auto provider = connectedLocalProvider(folder.path());
        ChunkStream stream({"ab", "cd"});
        FileAttributes attributes;
        attributes.modificationDate = QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC);
        QCOMPARE(provider->write("new/dir/f.txt", stream, attributes, {}, {}), 4);
        QCOMPARE(readFile(at("new/dir/f.txt")), QByteArray("abcd"));
        QCOMPARE(provider->stat("new/dir/f.txt").modificationDate, *attributes.modificationDate);
    }

    // A look that finds nothing is remembered: a later write to that path may create a file but
    // not replace one. Both 404 looks must come before "d/late.txt" is put on disk, or there would
    // be no remembered absence to contradict.
    void pathsAbsentByTheFolderListingAreNeverReplaced() {
        writeFile(at("d/present.txt"), "there");
        auto provider = connectedLocalProvider(folder.path());
        QCOMPARE(statusOf([&] { provider->stat("d/new.txt"); }), 404);
        QCOMPARE(statusOf([&] { provider->stat("d/late.txt"); }), 404);
        QCOMPARE(provider->stat("d/present.txt").size, 5);
        // Appeared after the folder was listed: the write must leave it alone.
        writeFile(at("d/late.txt"), "written by someone else");
        ChunkStream late({"ours"});
        QVERIFY_THROWS_EXCEPTION(DestinationAppearedError, provider->write("d/late.txt", late, {}, {}, {}));
        QCOMPARE(readFile(at("d/late.txt")), QByteArray("written by someone else"));
        // The two files already there, hidden ones included: the refused write left no temporary
        // behind.
        QCOMPARE(QDir(at("d")).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // The refusal also drops the remembered absence, so this look finds the 23 bytes of the
        // other file.
        QCOMPARE(provider->stat("d/late.txt").size, 23);
        ChunkStream fresh({"ours"});
        QCOMPARE(provider->write("d/new.txt", fresh, {}, {}, {}), 4);
        // The provider's own writes and deletions must show in its next look, or a stale answer
        // would decide how a later write behaves.
        QCOMPARE(provider->stat("d/new.txt").size, 4);
        provider->deleteFile("d/new.txt");
        QCOMPARE(statusOf([&] { provider->stat("d/new.txt"); }), 404);
    }

    // System leftovers and folders that hold nothing do not count as content, so the removal takes
    // them along. "x/y/z" checks that this reaches through several levels.
    void removeDirectorySweepsJunkAndEmptyFolders() {
        for (const QString& name : {QStringLiteral(".DS_Store"), QStringLiteral("._x"), QStringLiteral("Icon\r")})
            writeFile(at("d/" + name), "j");
        QDir().mkpath(at("d/x/y/z"));
        connectedLocalProvider(folder.path())->removeDirectory("d");
        QVERIFY(!QFileInfo::exists(at("d")));
    }

    void removeDirectoryNamesThreeLeftovers() {
        for (const char* name : {"a", "b", "c", "d"})
            writeFile(at(QStringLiteral("d/") + name), "x");
        writeFile(at("d/.DS_Store"), "j");
        try {
            connectedLocalProvider(folder.path())->removeDirectory("d");
            QFAIL("removed");
        } catch (const DirectoryNotEmptyError& error) {
            // Four files stand in the way but the error names three: the list is capped.
            QCOMPARE(error.leftovers.size(), 3);
        }
        // Four files and the .DS_Store make five. A removal that is refused must not have swept
        // the junk first.
        QCOMPARE(QDir(at("d")).entryList(QDir::Files | QDir::Hidden).size(), 5);
        // Removing a folder that is not there counts as done and throws nothing.
        connectedLocalProvider(folder.path())->removeDirectory("missing");
    }

    // What the backend cannot do comes in two forms. Reading extended attributes quietly gives an
    // empty result, while moving to the trash and creating a symlink throw an RcloneError with
    // status 500.
    void refusedOperations() {
        auto provider = connectedLocalProvider(folder.path());
        QVERIFY(!provider->supportsTrash());
        QVERIFY(!provider->supportsExtendedAttributes());
        QVERIFY(provider->readExtendedAttributes("x").isEmpty());
        try {
            provider->moveToTrash("x");
            QFAIL("trashed");
        } catch (const RcloneError& error) {
            QCOMPARE(error.message, localized("rclone.unsupported.trash"));
            QCOMPARE(error.status, 500);
        }
        QCOMPARE(statusOf([&] { provider->createSymlink("l", "t"); }), 500);
    }

    // Constructing a provider does not look up its remote; connect does. These cases therefore
    // fail there, and a remote that could not be resolved leaves the connection string empty.
    void connectFailures() {
        RcloneProvider missing(rcloneEndpoint("nowhere", folder.path()), {rcloneRemote("disk", "local")}, 1);
        try {
            missing.connect({});
            QFAIL("connected");
        } catch (const RcloneError& error) {
            QCOMPARE(error.message, localized("rclone.remote.missing %@", {"nowhere"}));
        }
        QVERIFY(missing.connectionString().isEmpty());
        // A job on a remote of a type the library was built without says so in plain words.
        RcloneProvider drive(rcloneEndpoint("gd", "photos"), {rcloneRemote("gd", "drive")}, 1);
        try {
            drive.connect({});
            QFAIL("connected");
        } catch (const RcloneError& error) {
            QCOMPARE(error.message, localized("rclone.type.unsupported %@", {"drive"}));
        }
        auto unknownBackend = RcloneProvider::withConnectionString(":nosuchbackend:x");
        QCOMPARE(statusOf([&] { unknownBackend->connect({}); }) != 0, true);
        // Here the string was given and not worked out from a remote, so it is still there after
        // the failed connect.
        QCOMPARE(unknownBackend->connectionString(), ":nosuchbackend:x");
    }

    void parametersLiveInTheKeychain() {
        const RcloneRemote vault = rcloneRemote("vault", "crypt");
        QVERIFY(loadRemoteParameters(vault).isEmpty());
        saveRemoteParameters({{"remote", "/srv"}, {"password", "o'bscured"}}, vault);
        QCOMPARE(loadRemoteParameters(vault), (RcloneParameters{{"remote", "/srv"}, {"password", "o'bscured"}}));
        // The parameters come in key order with strict_names added to those saved. Each value
        // stands in single quotes and a quote inside it is doubled, so o'bscured becomes
        // 'o''bscured'. The path follows the last colon.
        QCOMPARE(resolveRemote("vault", "x", {vault}), ":crypt,password='o''bscured',remote='/srv',strict_names='true':x");
        QCOMPARE(remoteKeychainQuery(vault).attributes.value("service"), "com.velmora.ordel.rclone");
        // The account is the remote's id in upper case without braces. A change of this form would
        // leave parameters already saved under the old one out of reach.
        QCOMPARE(remoteKeychainQuery(vault).attributes.value("account"), vault.id.toString(QUuid::WithoutBraces).toUpper());
        deleteKeychainItem(remoteKeychainQuery(vault));
        QVERIFY(loadRemoteParameters(vault).isEmpty());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc file has to be included
// below the class because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestRcloneProvider)
#include "TestRcloneProvider.moc"
