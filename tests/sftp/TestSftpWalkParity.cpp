// The find listing, the SFTP walk and the local backend list one tree the same way, in every
// link mode, with and without filters; an unreadable folder is the one incomplete path.
#include "LogCapture.h"
#include "SftpFixture.h"

#include "providers/LocalProvider.h"
#include "sftp/SFTPProvider.h"
#include "sftp/SftpWalk.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

// addColumn and QFETCH carry these types inside a QVariant, which needs both declared as
// metatypes. The macro specialises a Qt template, so it stands at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(ordel::SymlinkMode)
Q_DECLARE_METATYPE(ordel::FilterSet)

namespace {

/// Every field the three listings must agree on; times in whole seconds, as SFTP carries them.
QStringList described(const FileListing& entries) {
    // One line for each entry, so a mismatch shows up as readable text. A folder's time is written
    // as 0 and so never compared; its size and link fields are. A plain 7-byte file build/out.o
    // starts as "build/out.o f- 7 1600000007".
    QStringList lines;
    for (const FileEntry& e : entries)
        lines << QStringLiteral("%1 %2%3 %4 %5 -> %6 disk %7")
                     .arg(e.relativePath, e.isDirectory ? "d" : "f", e.isSymlink ? "L" : "-")
                     .arg(e.size)
                     .arg(e.isDirectory ? 0 : e.modificationDate.toSecsSinceEpoch())
                     .arg(e.symlinkTarget.value_or("none"), e.diskPath.value_or("none"));
    // Listings may deliver entries in different orders; sorting leaves only differences in
    // content.
    lines.sort();
    return lines;
}

// The time is derived from the size, so files of different sizes also differ in time: 3 bytes give
// 1600000003.
void makeFile(const QString& path, int size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    file.close();
    // Whole seconds: the three listings then agree on the time to the second.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1600000000 + size, Qt::UTC);
    // The time is set on a second opening, after close() has flushed the data, because a later
    // write would move it to the present. ReadWrite keeps the content, where WriteOnly alone would
    // truncate it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(date, QFileDevice::FileModificationTime));
}

/// About 5,000 entries with names that are hard to carry and links of every kind.
void buildTree(const QString& root, const QString& outside) {
    for (int folder = 0; folder < 50; ++folder)
        for (int file = 0; file < 98; ++file)
            makeFile(QStringLiteral("%1/d%2/f%3.txt").arg(root).arg(folder, 3, 10, QChar('0')).arg(file, 3, 10, QChar('0')),
                     folder + file);
    // The first path has a decomposed accent in its folder and a composed one in its file, so a
    // listing that normalises names would differ. The others try line splitting, quoting, option
    // parsing and shell expansion, or give the filters something to match.
    for (const char* name : {"e\xcc\x81te\xcc\x81/caf\xc3\xa9.txt", "quote's/\"both\".txt", "line\nbreak.txt",
                             "back\\slash.txt", "-leading.txt", "$(touch pwned).txt", "`tick`.txt", "sub dir/a b.log",
                             "build/out.o", "build/deep/x.txt", "node_modules/pkg/index.txt", "docs/readme.md",
                             "docs/guide/intro.txt", "notes.log"})
        makeFile(root + u'/' + QString::fromUtf8(name), 7);
    makeFile(outside + "/outer.txt", 3);
    // Link targets are stored as given, so a relative one resolves from the link's own folder:
    // ".." in d001 is the root of the tree, which makes a cycle.
    QVERIFY(QFile::link("d000/f001.txt", root + "/link-to-file"));
    QVERIFY(QFile::link("missing", root + "/dangling"));
    QVERIFY(QFile::link(outside, root + "/link-outside"));
    QVERIFY(QFile::link("..", root + "/d001/loop-up"));
}

} // namespace

// The large tree is built once and only read by the tests. Those that change permissions work in
// folders of their own beside it, so its entry count stays fixed.
class TestSftpWalkParity : public QObject {
    Q_OBJECT

    std::unique_ptr<SftpFixture> fixture;

private slots:
    void initTestCase() {
        fixture = std::make_unique<SftpFixture>();
        QVERIFY2(fixture->isRunning(), qPrintable(fixture->server().errorText()));
        buildTree(fixture->path("tree"), fixture->path("outside"));
        fixture->handOver(fixture->root());
    }
    void cleanupTestCase() { fixture.reset(); }

    void threeListingsAgree_data() {
        QTest::addColumn<SymlinkMode>("mode");
        QTest::addColumn<FilterSet>("filters");
        const FilterSet none;
        FilterSet excludes;
        excludes.excludes = QStringList{"build/", "/node_modules/", "*.log"};
        // build/deep/x.txt matches the include "*.txt" but lies under the excluded "build/", so
        // the listings must also agree on which list wins.
        FilterSet includes;
        includes.includes = QStringList{"*.txt", "/docs/"};
        includes.excludes = QStringList{"build/"};
        for (auto [mode, name] : {std::pair{SymlinkMode::skip, "skip"}, std::pair{SymlinkMode::follow, "follow"},
                                  std::pair{SymlinkMode::asLink, "asLink"}}) {
            QTest::addRow("%s, no filter", name) << mode << none;
            QTest::addRow("%s, excludes", name) << mode << excludes;
            QTest::addRow("%s, includes", name) << mode << includes;
        }
    }
    void threeListingsAgree() {
        QFETCH(SymlinkMode, mode);
        QFETCH(FilterSet, filters);
        SFTPProvider provider(fixture->endpoint(fixture->path("tree")), mode, 4);
        provider.connect({});
        provider.setScanFilters(filters);
        const QStringList byFind = described(provider.scan(QString(), {}));
        // Keeps short or empty listings from passing by merely agreeing. The 4,900 generated .txt
        // files clear the lower bound by themselves; the higher one needs further entries.
        QVERIFY(byFind.size() > (filters.includes.isEmpty() ? 4900 : 4800));

        // The walk takes its filter directly, while the providers get the same two lists through
        // setScanFilters.
        const FilterEngine::ScanFilter filter(filters.excludes, filters.includes);
        SftpWalk walk(provider.remotePath(QString()), filter, mode, {});
        const ScanResult walked =
            walk.run({provider.openExtraConnection(), provider.openExtraConnection()}, [] { return nullptr; }, {});
        QCOMPARE(described(walked.entries), byFind);

        LocalProvider local(fixture->path("tree"), mode, 4);
        local.setScanFilters(filters);
        QStringList byLocal = described(local.scan(QString(), {}));
        // The one known difference: in follow mode the local backend keeps a dangling link as
        // a file of its own, while the remote listings leave it out.
        if (mode == SymlinkMode::follow)
            byLocal.removeIf([](const QString& line) { return line.startsWith(u"dangling "); });
        QCOMPARE(byLocal, byFind);
        // A shell working in the tree that expanded the name "$(touch pwned).txt" would have left
        // this file.
        QVERIFY(!QFileInfo::exists(fixture->path("tree/pwned")));
    }

    // The login user is unprivileged (tests run as root): the folder it cannot read is the
    // only incomplete path, for the find listing and for the walk.
    void unreadableFolderIsTheOnlyIncompletePath() {
        fixture->write("perm/readable/a.txt", "a");
        fixture->write("perm/locked/secret.txt", "s");
        QVERIFY(::chmod(QFile::encodeName(fixture->path("perm/locked")).constData(), 0) == 0);
        // Restores the mode on early returns too, as a failed check leaves the function at once.
        const auto restore = qScopeGuard([&] { ::chmod(QFile::encodeName(fixture->path("perm/locked")).constData(), 0755); });
        SFTPProvider provider(fixture->endpoint(fixture->path("perm")), SymlinkMode::skip, 2);
        provider.connect({});
        const QStringList listed = described(provider.scan(QString(), {}));
        // Paths are relative to the scanned root, hence "locked" and not "perm/locked".
        QCOMPARE(provider.incompletePaths(), PathSet{"locked"});
        QVERIFY(listed.join('\n').contains("readable/a.txt"));

        SftpWalk walk(provider.remotePath(QString()), {}, SymlinkMode::skip, {});
        // Fresh connections are on offer here, but the mode stays 0, so listing again cannot help.
        const ScanResult walked = walk.run({provider.openExtraConnection()}, [&] { return provider.openExtraConnection(); }, {});
        QCOMPARE(walked.incompletePaths, PathSet{"locked"});
        QCOMPARE(described(walked.entries), listed);
    }

    // Failed folders are listed again over a fresh connection; rounds stop when they do not help.
    void retryRoundsOverFreshConnections() {
        fixture->write("retry/open/a.txt", "a");
        fixture->write("retry/flaky/b.txt", "b");
        const QByteArray flaky = QFile::encodeName(fixture->path("retry/flaky"));
        QVERIFY(::chmod(flaky.constData(), 0) == 0);
        SFTPProvider provider(fixture->endpoint(fixture->path("retry")), SymlinkMode::skip, 1);
        provider.connect({});
        // Drops earlier messages, so the checks below see only those of this test's walks.
        drainLog();
        int freshConnections = 0;
        SftpWalk healing(provider.remotePath(QString()), {}, SymlinkMode::skip, {});
        const ScanResult healed = healing.run({provider.openExtraConnection()}, [&] {
            ++freshConnections;
            ::chmod(flaky.constData(), 0755); // readable by the time the round lists it again
            return provider.openExtraConnection();
        }, {});
        QCOMPARE(freshConnections, 1);
        QVERIFY(healed.incompletePaths.isEmpty());
        QVERIFY(described(healed.entries).join('\n').contains("flaky/b.txt"));
        QVERIFY(drainLog().contains("SFTPProvider: SFTP scan retry round 1: 1 failed directories"));

        // The first walk left the folder readable, so it is locked again for the second.
        QVERIFY(::chmod(flaky.constData(), 0) == 0);
        const auto restore = qScopeGuard([&] { ::chmod(flaky.constData(), 0755); });
        freshConnections = 0;
        SftpWalk stuck(provider.remotePath(QString()), {}, SymlinkMode::skip, {});
        const ScanResult failed = stuck.run({provider.openExtraConnection()}, [&] {
            ++freshConnections;
            return provider.openExtraConnection();
        }, {});
        // A round that recovers nothing is the last: one connection is opened, not one after
        // another.
        QCOMPARE(freshConnections, 1);
        QCOMPARE(failed.incompletePaths, PathSet{"flaky"});
        QVERIFY(drainLog().contains("SFTPProvider: SFTP scan completed with 1 directories still failing after 1 retries"));
    }

    void followModeEndsOnLinkCycles() {
        SFTPProvider provider(fixture->endpoint(fixture->path("tree")), SymlinkMode::follow, 2);
        provider.connect({});
        SftpWalk walk(provider.remotePath(QString()), {}, SymlinkMode::follow, {});
        const ScanResult walked = walk.run({provider.openExtraConnection()}, [] { return nullptr; }, {});
        // The link leads back to a folder already being listed. It is reported as incomplete, and
        // neither it nor anything below it becomes an entry.
        QVERIFY(walked.incompletePaths.contains("d001/loop-up"));
        for (const FileEntry& entry : walked.entries)
            QVERIFY2(!entry.relativePath.contains("loop-up"), qPrintable(entry.relativePath));
        // Shows that links really are followed: this file lies outside the tree and is reachable
        // only through link-outside.
        QVERIFY(std::any_of(walked.entries.begin(), walked.entries.end(),
                            [](const FileEntry& e) { return e.relativePath == u"link-outside/outer.txt"; }));
    }

    void progressEvery500AndAtTheEnd() {
        SFTPProvider provider(fixture->endpoint(fixture->path("tree")), SymlinkMode::skip, 1);
        provider.connect({});
        QList<ScanCount> reports;
        std::mutex reportsMutex;
        SftpWalk walk(provider.remotePath(QString()), {}, SymlinkMode::skip, [&](ScanCount count) {
            // The lock keeps the list intact should the walk report from threads of its own.
            std::lock_guard lock(reportsMutex);
            reports << count;
        });
        const ScanResult walked = walk.run({provider.openExtraConnection()}, [] { return nullptr; }, {});
        // 4,914 files and 59 folders make 4,973 entries without the links: nine full steps of 500
        // and the final report.
        QVERIFY(reports.size() >= 10);
        QCOMPARE(reports.last().files + reports.last().folders, qint64(walked.entries.size()));
        // Counts are cumulative, so report i has at least 500 * (i + 1) entries, the ninth 4,500.
        // The last is left out because it comes at the end, whatever the remainder.
        for (qsizetype i = 0; i + 1 < reports.size(); ++i)
            QVERIFY(reports[i].files + reports[i].folders >= 500 * (i + 1));
    }
};

QTEST_GUILESS_MAIN(TestSftpWalkParity)
#include "TestSftpWalkParity.moc"
