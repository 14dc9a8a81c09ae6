// Job operations other parts call: display name, active pairs, host labels, duplication,
// empty-pattern removal, equality and the reconciliation of per-host thread counts.
#include "ModelFixtures.h"
#include "model/SyncJob.h"

#include <QTest>

using namespace ordel;
using ordel::test::pairOf;

namespace {

// No port is set, so the host label gets the default one: sftpAt("a") is counted under "a:22". The
// thread maps below use these labels as keys.
Endpoint sftpAt(const QString& host) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = EndpointType::sftp;
    endpoint.path = "/data";
    endpoint.sftpHost = host;
    return endpoint;
}

Endpoint rcloneAt(const QString& remote) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = EndpointType::rclone;
    endpoint.rcloneRemote = remote;
    return endpoint;
}

// The type is left at its default, which the tests below expect to yield the label "local".
Endpoint local() {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.path = "/home/a";
    return endpoint;
}

// The keys of `threads` are host labels as hostLabels() returns them, not bare host names.
SyncJob jobOf(QList<FolderPair> pairs, QMap<QString, qint64> threads) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = "job";
    job.pairs = std::move(pairs);
    job.options.hostThreads = std::move(threads);
    return job;
}

using Threads = QMap<QString, qint64>;

} // namespace

class TestJobRules : public QObject {
    Q_OBJECT

private slots:
    // The placeholder replaces a name of zero length only. Blanks count as a name and are not
    // trimmed.
    void displayName() {
        SyncJob job = jobOf({}, {});
        job.name = "";
        QCOMPARE(job.displayName(), QStringLiteral("New Job"));
        job.name = "   ";
        QCOMPARE(job.displayName(), QStringLiteral("   "));
    }

    // Disabling a pair removes it from activePairs() but not from hostLabels(). The two "local"
    // sources collapse into one label, because the result is a set.
    void disabledPairsStillCountForHostLabels() {
        const SyncJob job = jobOf({pairOf(local(), sftpAt("a"), false), pairOf(local(), rcloneAt("r"), false)}, {});
        QVERIFY(job.activePairs().isEmpty());
        QCOMPARE(job.hostLabels(), QSet<QString>({"local", "a:22", "rclone:r"}));
    }

    // The disabled pair sits in the middle, so the check covers both the filtering and the order
    // of what remains.
    void activePairsKeepTheirOrder() {
        const FolderPair first = pairOf(local(), sftpAt("a"));
        const FolderPair off = pairOf(local(), sftpAt("b"), false);
        const FolderPair last = pairOf(local(), sftpAt("c"));
        QCOMPARE(jobOf({first, off, last}, {}).activePairs(), QList<FolderPair>({first, last}));
    }

    // A copy keeps the configuration but not the identity or the run history. The last run and
    // result are filled in first, otherwise their absence in the copy would prove nothing.
    void duplicateGetsFreshIdentifiersAndNoLastRun() {
        SyncJob job = jobOf({pairOf(local(), sftpAt("a")), pairOf(local(), sftpAt("b"))}, {{"a:22", 3}});
        job.notes = "n";
        job.group = "g";
        job.lastRun = QDateTime::currentDateTimeUtc();
        job.lastResult = SyncResult{};
        const SyncJob copy = job.duplicated();
        QCOMPARE(copy.name, QStringLiteral("job (copie)"));
        QVERIFY(copy.id != job.id);
        QVERIFY(!copy.lastRun && !copy.lastResult);
        QCOMPARE(copy.options, job.options);
        QCOMPARE(copy.notes, job.notes);
        QCOMPARE(copy.group, job.group);
        QCOMPARE(copy.pairs.size(), job.pairs.size());
        for (qsizetype index = 0; index < job.pairs.size(); ++index) {
            // Pair ids have to be new as well, since they tie an edited pair to its stored one
            // when thread counts are reconciled.
            QVERIFY(copy.pairs[index].id != job.pairs[index].id);
            QCOMPARE(copy.pairs[index].source, job.pairs[index].source);
            QCOMPARE(copy.pairs[index].target, job.pairs[index].target);
        }
        // The suffix is added to the stored name and not to the display name, so an unnamed job
        // does not become "New Job (copie)".
        job.name = "";
        QCOMPARE(job.duplicated().name, QStringLiteral(" (copie)"));
    }

    // Only zero-length patterns go. A single blank is kept, and the order of the remaining
    // patterns is preserved in each list.
    void removingEmptyPatterns() {
        const FilterSet filters{{"", "*.log", " "}, {"", ""}, {"a"}};
        const FilterSet cleaned = filters.removingEmptyPatterns();
        QCOMPARE(cleaned.includes, QStringList({"*.log", " "}));
        QVERIFY(cleaned.excludes.isEmpty());
        QCOMPARE(cleaned.newestOnly, QStringList{"a"});
    }

    void equality() {
        const SyncJob job = jobOf({pairOf(local(), sftpAt("a")), pairOf(local(), sftpAt("b"))}, {});
        SyncJob other = job;
        // This is "e" followed by a combining acute accent. It must equal the single precomposed
        // character below, so names are compared by canonical equivalence and not code unit by
        // code unit.
        other.name = QString::fromUtf8("e\u0301");
        SyncJob composed = job;
        composed.name = QString::fromUtf8("\u00e9");
        QCOMPARE(other, composed);
        other = job;
        // The order of pairs is part of a job's value.
        std::swap(other.pairs[0], other.pairs[1]);
        QVERIFY(other != job);
        other = job;
        // Notes that are set but empty differ from absent notes, even though both show no text.
        other.notes = QString();
        QVERIFY(other != job);
        other = job;
        other.globalFilters.includes = {"a", "b"};
        SyncJob reordered = job;
        reordered.globalFilters.includes = {"b", "a"};
        QVERIFY(other != reordered);
    }

    // `stored` is the job before an edit and `edited` the job after it, whose map may still name
    // hosts that no pair uses. `expected` holds the counts that should remain.
    void reconcileHostThreads_data() {
        QTest::addColumn<SyncJob>("stored");
        QTest::addColumn<SyncJob>("edited");
        QTest::addColumn<Threads>("expected");

        const FolderPair original = pairOf(local(), sftpAt("a"));
        const SyncJob stored = jobOf({original}, {{"a:22", 4}});
        // Copying the pair keeps its id, which is what links it to the stored pair. A pair built
        // anew with pairOf() has no such link.
        FolderPair moved = original;
        moved.target = sftpAt("b");
        // The target moves from "a:22" to "b:22". The new host has no count, so it takes the 4 of
        // the host it replaces, and "a:22" is dropped because nothing uses it any more.
        QTest::newRow("moved side inherits") << stored << jobOf({moved}, {{"a:22", 4}}) << Threads{{"b:22", 4}};
        // "b:22" already has 2 in the edited map, so the 4 is not carried over.
        QTest::newRow("count typed by the edit wins")
            << stored << jobOf({moved}, {{"a:22", 4}, {"b:22", 2}}) << Threads{{"b:22", 2}};

        // The second pair already used "b:22" with 7. Moving the first pair there must not
        // overwrite that count with its 4.
        const FolderPair other = pairOf(local(), sftpAt("b"));
        const SyncJob storedWithB = jobOf({original, other}, {{"a:22", 4}, {"b:22", 7}});
        QTest::newRow("host already used keeps its count")
            << storedWithB << jobOf({moved, other}, {{"a:22", 4}, {"b:22", 7}}) << Threads{{"b:22", 7}};

        // A count is carried over only between endpoints of the same type. Going from sftp to
        // rclone leaves the new host without an entry.
        FolderPair toRclone = original;
        toRclone.target = rcloneAt("r");
        QTest::newRow("other endpoint type inherits nothing")
            << stored << jobOf({toRclone}, {{"a:22", 4}}) << Threads{};

        // When both sides have changed, the old source alone supplies the count: both new hosts
        // get the 3 of "s:22", and the 5 of "t:22" is lost.
        const FolderPair bothSftp = pairOf(sftpAt("s"), sftpAt("t"));
        FolderPair bothMoved = bothSftp;
        bothMoved.source = sftpAt("u");
        bothMoved.target = sftpAt("v");
        QTest::newRow("both sides take the stored source's count")
            << jobOf({bothSftp}, {{"s:22", 3}, {"t:22", 5}}) << jobOf({bothMoved}, {{"s:22", 3}, {"t:22", 5}})
            << Threads{{"u:22", 3}, {"v:22", 3}};
        // There is no fallback to the old target: its 5 is not used when the old source has no
        // entry.
        QTest::newRow("nothing when the stored source has no entry")
            << jobOf({bothSftp}, {{"t:22", 5}}) << jobOf({bothMoved}, {{"t:22", 5}}) << Threads{};

        QTest::newRow("added pair inherits nothing, removed pair loses its hosts")
            << stored << jobOf({pairOf(local(), sftpAt("c"))}, {{"a:22", 4}}) << Threads{};

        // Both pairs move to "b:22", one bringing 4 and the other 9. The earlier pair wins, so the
        // result depends on pair order.
        const FolderPair second = pairOf(local(), sftpAt("d"));
        FolderPair secondMoved = second;
        secondMoved.target = sftpAt("b");
        QTest::newRow("first pair in order decides")
            << jobOf({original, second}, {{"a:22", 4}, {"d:22", 9}})
            << jobOf({moved, secondMoved}, {{"a:22", 4}, {"d:22", 9}}) << Threads{{"b:22", 4}};

        // The "local" entry shows that a host used only by a disabled pair keeps its own count,
        // besides the move from "a:22" to "b:22".
        FolderPair disabledMoved = moved;
        disabledMoved.enabled = false;
        FolderPair disabledOriginal = original;
        disabledOriginal.enabled = false;
        QTest::newRow("disabled pairs count like enabled ones")
            << jobOf({disabledOriginal}, {{"a:22", 4}, {"local", 2}})
            << jobOf({disabledMoved}, {{"a:22", 4}, {"local", 2}}) << Threads{{"b:22", 4}, {"local", 2}};

        QTest::newRow("a count typed for a host removed again is dropped")
            << stored << jobOf({original}, {{"a:22", 4}, {"z:22", 1}}) << Threads{{"a:22", 4}};
    }

    void reconcileHostThreads() {
        QFETCH(SyncJob, stored);
        QFETCH(SyncJob, edited);
        // The alias is needed here: QFETCH is a macro, and the comma in QMap<QString, qint64>
        // would split its argument.
        QFETCH(Threads, expected);
        const SyncJob reconciled = edited.reconcileHostThreads(stored);
        QCOMPARE(reconciled.options.hostThreads, expected);
        // Putting the edited map back must restore the edited job exactly, which proves that
        // reconciling changes nothing but the thread counts.
        SyncJob unchanged = reconciled;
        unchanged.options.hostThreads = edited.options.hostThreads;
        QCOMPARE(unchanged, edited);
    }

    void modeAndMethodTexts() {
        // The namespace must be spelled out, because the test slot displayName() hides the free
        // functions of that name inside this class.
        QCOMPARE(ordel::displayName(SyncMode::twoWay), QStringLiteral("Two-way"));
        // Getting the key itself back would mean that no text was found for it.
        QVERIFY(descriptionText(SyncMode::twoWay) != QStringLiteral("mode.twoway.description"));
        QCOMPARE(storedText(SyncMode::twoWay), QStringLiteral("twoWay"));
        QCOMPARE(ordel::displayName(ComparisonMethod::contentHash), QStringLiteral("Content (SHA-256)"));
        QCOMPARE(ordel::displayName(SymlinkMode::asLink), QStringLiteral("Copy as links"));
        QCOMPARE(ordel::displayName(DeletePolicy::trash), QStringLiteral("Move to Trash"));
    }
};

QTEST_GUILESS_MAIN(TestJobRules)
#include "TestJobRules.moc"
