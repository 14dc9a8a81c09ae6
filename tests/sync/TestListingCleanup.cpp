// What the comparison run makes of hostile or odd listings before any action is planned: unsafe
// names are dropped and block what they might stand for, our temporary files never appear,
// and a folder facing a file is left alone. The listings come from scripted backends.

#include "ModelFixtures.h"
#include "ScriptedProvider.h"
#include "TestHome.h"

#include "model/Texts.h"
#include "sync/SyncOrchestrator.h"

#include <QDir>
#include <QTest>

#include <mutex>

using namespace ordel;
using namespace ordel::test;

Q_DECLARE_METATYPE(ordel::SyncMode)

namespace {

/// A backend listing these paths; a trailing "/" makes a folder.
std::unique_ptr<ScriptedProvider> listing(const QStringList& paths) {
    auto provider = std::make_unique<ScriptedProvider>();
    for (const QString& path : paths) {
        if (path.endsWith(u'/'))
            provider->addFolder(path.chopped(1));
        else
            provider->addFile(path, "content");
    }
    return provider;
}

QString blocked(qint64 count, const QString& shown) {
    return localized("log.scan.incomplete.blocked %lld %@", {count, shown});
}

QString typeClash(qint64 count, const QString& shown) {
    return localized("log.compare.typeConflict %lld %@", {count, shown});
}

} // namespace

class TestListingCleanup : public QObject {
    Q_OBJECT

private slots:
    void listingsAreCleaned_data() {
        QTest::addColumn<SyncMode>("mode");
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<QStringList>("inTree");
        // Entries set to skip; "identical" ones (such as a path both sides hold) stay as they are.
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QStringList>("warnings");

        // A path that climbs may stand for any item above it (here "x" at the top, which the
        // listing then lacks): "a" is blocked, and so is everything else.
        QTest::newRow("a/../x blocks a, and the root it climbs to")
            << SyncMode::mirror << QStringList{"a/", "a/f", "a/../x", "b"} << QStringList{"b", "x"}
            << QStringList{"a", "a/f", "b", "x"} << QStringList{"a", "a/f", "x"} << QStringList{blocked(1, "/")};
        QTest::newRow("a/.. blocks a only")
            << SyncMode::mirror << QStringList{"a/", "a/f", "a/..", "b"} << QStringList{"a/", "a/old"}
            << QStringList{"a", "a/f", "a/old", "b"} << QStringList{"a/f", "a/old"} << QStringList{blocked(1, "a")};
        QTest::newRow("a top-level .. on the target blocks the pair")
            << SyncMode::mirror << QStringList{"b"} << QStringList{"..", "c"} << QStringList{"b", "c"}
            << QStringList{"b", "c"} << QStringList{blocked(1, "/")};
        QTest::newRow("our temporary names are dropped, look-alikes kept")
            << SyncMode::twoWay
            << QStringList{".ordel-0123abcd.tmp", "a/", "a/.ordel-89abcdef.tmp", "notes.ordel-tmp", ".ordel-0123ABCD.tmp"}
            << QStringList{".ordel-00000000.tmp", "b.ordel-tmp", ".ordel-0123abc.tmp"}
            << QStringList{".ordel-0123ABCD.tmp", ".ordel-0123abc.tmp", "a"} << QStringList{} << QStringList{};
        QTest::newRow("folder facing a file: a clash in mirror")
            << SyncMode::mirror << QStringList{"c/", "c/f", "d"} << QStringList{"c"}
            << QStringList{"c", "c/f", "d"} << QStringList{"c/f"} << QStringList{typeClash(1, "c")};
        QTest::newRow("file facing a folder: no clash in mirror")
            << SyncMode::mirror << QStringList{"c", "d"} << QStringList{"c/"}
            << QStringList{"c", "d"} << QStringList{} << QStringList{};
        QTest::newRow("folder facing a file either way: clashes in two-way")
            << SyncMode::twoWay << QStringList{"c/", "c/f", "e", "d"} << QStringList{"c", "e/", "e/g"}
            << QStringList{"c", "c/f", "d", "e", "e/g"} << QStringList{"c/f", "e", "e/g"}
            << QStringList{typeClash(2, "c, e")};
        QTest::newRow("six blocked folders listed as five")
            << SyncMode::mirror
            << QStringList{"p1/..", "p2/..", "p3/..", "p4/..", "p5/..", "p6/..", "p6/f", "q"} << QStringList{}
            << QStringList{"p6/f", "q"} << QStringList{"p6/f"} << QStringList{blocked(6, "p1, p2, p3, p4, p5")};
    }
    void listingsAreCleaned() {
        QFETCH(SyncMode, mode);
        QFETCH(QStringList, source);
        QFETCH(QStringList, target);
        QFETCH(QStringList, inTree);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, warnings);

        ordel::test::TestHome home;
        // Real folders stand behind the endpoints, so that they count as available.
        QVERIFY(QDir().mkpath(home.file("source")) && QDir().mkpath(home.file("target")));
        const FolderPair pair = pairOf(localEndpoint(home.file("source")), localEndpoint(home.file("target")));
        SyncJob job;
        job.id = QUuid::createUuid();
        job.name = QStringLiteral("scripted listings");
        job.syncMode = mode;
        job.pairs.push_back(pair);

        SyncOrchestrator orchestrator(job, {}, [&](const Endpoint& endpoint, SymlinkMode, int) -> std::unique_ptr<SyncProvider> {
            return listing(endpoint.id == pair.source.id ? source : target);
        });
        std::mutex mutex;
        QStringList shownWarnings;
        orchestrator.onLogEntry = [&](const std::vector<LogLine>& lines) {
            std::lock_guard lock(mutex);
            for (const LogLine& line : lines)
                if (line.kind == LogLine::Kind::warning)
                    shownWarnings << line.text;
        };
        orchestrator.runComparison({});
        QCOMPARE(orchestrator.state().value, OrchestratorState::Case::readyToSync);

        const ComparisonTree tree = orchestrator.comparisonTrees().value(pair.id);
        QStringList paths, skips;
        for (const ComparisonEntry& entry : tree.entries) {
            paths << entry.relativePath();
            if (entry.action == FileAction::skip)
                skips << entry.relativePath();
        }
        paths.sort();
        skips.sort();
        QCOMPARE(paths, inTree);
        QCOMPARE(skips, skipped);
        std::lock_guard lock(mutex);
        QCOMPARE(shownWarnings, warnings);
    }
};

QTEST_GUILESS_MAIN(TestListingCleanup)
#include "TestListingCleanup.moc"
