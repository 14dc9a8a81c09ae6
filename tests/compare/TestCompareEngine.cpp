/*
 * Tests how two file listings become one tree of entries, each with an action for the chosen sync
 * mode. buildComparison sorts both listings, joins equal paths and decides each entry by date and
 * size or by content digests; detectCaseConflicts then runs over a finished tree and changes it in
 * place. The large table drives one pair of items through three modes and also counts the digest
 * requests. The other slots look at path order, Unicode names, duplicates, parallel digests and
 * spellings that differ only in case.
 */
#include "compare/CompareEngine.h"

#include "CompareFixtures.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <random>

using namespace ordel;
using Item = std::optional<ordel::FileEntry>;

// QtTest keeps table cells in QVariant, so these types have to be known to the meta-type system
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Item)
Q_DECLARE_METATYPE(ordel::FileAction)
Q_DECLARE_METATYPE(ordel::SyncMode)
Q_DECLARE_METATYPE(ordel::ComparisonMethod)

namespace {

using test::t0;

// The default path is the same for files, folders and links, so one item from each side always
// meets in a single entry.
FileEntry file(qint64 size, const QDateTime& date, const QString& path = "f") {
    return FileEntry{.relativePath = path, .size = size, .modificationDate = date};
}
FileEntry folder(const QString& path = "f", const QDateTime& date = t0) {
    return FileEntry{.relativePath = path, .modificationDate = date, .isDirectory = true};
}
// Sets both the flag and the target. The flag alone doesn't make a link, as a row below shows.
FileEntry link(const QString& target, const QDateTime& date = t0, const QString& path = "f") {
    return FileEntry{.relativePath = path, .modificationDate = date, .symlinkTarget = target, .isSymlink = true};
}

/// A digest backend answering from fixed texts; "!" makes the request fail, "none" answers
/// an empty text.
CompareEngine::ContentDigest digestAnswering(const QString& answer, std::atomic<int>& asked) {
    // An empty function stands for a side that has no digest backend at all, unlike one that fails
    // or answers nothing.
    if (answer.isEmpty())
        return {};
    // The counter is captured by reference and must outlive the returned function. It is atomic
    // because digests may be requested from several threads.
    return [answer, &asked](const FileEntry&) {
        // Counted before the answer is chosen, so failed requests count too.
        ++asked;
        if (answer == "!")
            throw std::runtime_error("unreadable");
        return answer == "none" ? QString() : answer;
    };
}

QStringList entryPaths(const ComparisonTree& tree) {
    QStringList paths;
    for (const ComparisonEntry& entry : tree.entries)
        paths << entry.relativePath();
    return paths;
}

ComparisonTree build(const FileListing& source, const FileListing& target, SyncMode mode) {
    return CompareEngine::buildComparison(source, target, ComparisonMethod::timeAndSize, mode, test::pairOf());
}

} // namespace

class TestCompareEngine : public QObject {
    Q_OBJECT

private slots:
    void decisions_data() {
        QTest::addColumn<Item>("source");
        QTest::addColumn<Item>("target");
        QTest::addColumn<ComparisonMethod>("method");
        QTest::addColumn<QString>("sourceDigest");
        QTest::addColumn<QString>("targetDigest");
        QTest::addColumn<FileAction>("mirror");
        QTest::addColumn<FileAction>("update");
        QTest::addColumn<FileAction>("twoWay");
        // Requests to both sides together, for one build of the tree.
        QTest::addColumn<int>("digestsAsked");

        const auto bySize = ComparisonMethod::timeAndSize;
        const auto byContent = ComparisonMethod::contentHash;
        const auto toTarget = FileAction::copyToTarget, toSource = FileAction::copyToSource,
                   same = FileAction::identical, conflict = FileAction::conflict;
        const Item none;

        // The tolerance includes its upper limit: exactly 2 s apart still counts as the same date,
        // in either direction.
        QTest::newRow("2.0 s apart is identical") << Item(file(10, t0)) << Item(file(10, t0.addSecs(2)))
            << bySize << "" << "" << same << same << same << 0;
        QTest::newRow("2.0 s apart other way") << Item(file(10, t0.addSecs(2))) << Item(file(10, t0))
            << bySize << "" << "" << same << same << same << 0;
        // Mirror and update copy from the source even when the target is newer; only two-way
        // follows the newer date.
        QTest::newRow("2.5 s newer target") << Item(file(10, t0)) << Item(file(10, t0.addMSecs(2500)))
            << bySize << "" << "" << toTarget << toTarget << toSource << 0;
        QTest::newRow("2.5 s newer source") << Item(file(10, t0.addMSecs(2500))) << Item(file(10, t0))
            << bySize << "" << "" << toTarget << toTarget << toTarget << 0;
        // Two-way has no newer side to follow here, so it reports a conflict instead of picking
        // one.
        QTest::newRow("same date, other size") << Item(file(10, t0)) << Item(file(11, t0))
            << bySize << "" << "" << toTarget << toTarget << conflict << 0;
        // The 2 s tolerance serves only to find items identical. Once the sizes differ, a lead of
        // one second is enough to give two-way its direction.
        QTest::newRow("other size, 1 s newer target") << Item(file(10, t0)) << Item(file(11, t0.addSecs(1)))
            << bySize << "" << "" << toTarget << toTarget << toSource << 0;
        // An invalid date is never close to a valid one, and in two-way the side with a date
        // counts as the newer.
        QTest::newRow("a missing date is not within 2 s") << Item(file(10, QDateTime())) << Item(file(10, t0))
            << bySize << "" << "" << toTarget << toTarget << toSource << 0;
        QTest::newRow("source only file") << Item(file(1, t0)) << none
            << bySize << "" << "" << toTarget << toTarget << toTarget << 0;
        QTest::newRow("source only folder") << Item(folder()) << none
            << bySize << "" << "" << toTarget << toTarget << toTarget << 0;
        // The modes part here: mirror deletes, update leaves the item alone, and two-way, given no
        // earlier memory, takes it as new and copies it back.
        QTest::newRow("target only file") << none << Item(file(1, t0))
            << bySize << "" << "" << FileAction::deleteFromTarget << FileAction::skip << toSource << 0;
        QTest::newRow("target only folder") << none << Item(folder())
            << bySize << "" << "" << FileAction::deleteFromTarget << FileAction::skip << toSource << 0;
        // A folder on the source side is settled without looking at dates, even against a file a
        // day newer. The reverse case in the next row goes by date like any changed item.
        QTest::newRow("source folder facing target file") << Item(folder()) << Item(file(5, t0.addDays(1)))
            << bySize << "" << "" << same << same << same << 0;
        QTest::newRow("source file facing target folder") << Item(file(5, t0)) << Item(folder("f", t0.addSecs(60)))
            << bySize << "" << "" << toTarget << toTarget << toSource << 0;
        // Links are compared by their target text alone, so their dates matter only when the
        // targets differ.
        QTest::newRow("links, equal targets, other dates") << Item(link("x", t0)) << Item(link("x", t0.addDays(3)))
            << bySize << "" << "" << same << same << same << 0;
        // The same word with a single accented letter and with a letter plus combining accent: the
        // texts are canonically equivalent and count as equal.
        QTest::newRow("links, equivalent targets") << Item(link(QString::fromUtf8("caf\u00e9"))) << Item(link(QString::fromUtf8("cafe\u0301")))
            << bySize << "" << "" << same << same << same << 0;
        QTest::newRow("links, other targets") << Item(link("x", t0)) << Item(link("y", t0.addSecs(10)))
            << bySize << "" << "" << toTarget << toTarget << toSource << 0;
        QTest::newRow("links, other targets, same date") << Item(link("x")) << Item(link("y"))
            << bySize << "" << "" << toTarget << toTarget << conflict << 0;
        // Size and date agree, but a link and a plain file are never taken as identical.
        QTest::newRow("link facing equal plain file") << Item(link("x")) << Item(file(0, t0))
            << bySize << "" << "" << toTarget << toTarget << conflict << 0;
        QTest::newRow("flagged link without target is a file")
            << Item(FileEntry{.relativePath = "f", .modificationDate = t0, .isSymlink = true}) << Item(file(0, t0))
            << bySize << "" << "" << same << same << same << 0;
        // Equal content outweighs a date a day off, and both sides had to be asked.
        QTest::newRow("content: equal digests a day apart") << Item(file(10, t0)) << Item(file(10, t0.addDays(1)))
            << byContent << "abc" << "abc" << same << same << same << 2;
        QTest::newRow("content: other digests same date") << Item(file(10, t0)) << Item(file(10, t0))
            << byContent << "abc" << "abd" << toTarget << toTarget << conflict << 2;
        // The source is asked first. Once it fails, the target's digest could prove nothing, so it
        // isn't requested, and two-way falls back to the newer date.
        QTest::newRow("content: failing source digest") << Item(file(10, t0)) << Item(file(10, t0.addSecs(9)))
            << byContent << "!" << "abc" << toTarget << toTarget << toSource << 1;
        // Here the source has already answered when the target fails, hence two requests.
        QTest::newRow("content: failing target digest") << Item(file(10, t0.addSecs(9))) << Item(file(10, t0))
            << byContent << "abc" << "!" << toTarget << toTarget << toTarget << 2;
        // Two empty texts are equal, yet they must not pass as equal content. The first one
        // already ends the comparison.
        QTest::newRow("content: empty digests are no answer") << Item(file(10, t0)) << Item(file(10, t0.addSecs(9)))
            << byContent << "none" << "none" << toTarget << toTarget << toSource << 1;
        // Different sizes rule out equal content, so the cost of reading both files is spared.
        QTest::newRow("content: other sizes ask nothing") << Item(file(10, t0)) << Item(file(11, t0))
            << byContent << "abc" << "abc" << toTarget << toTarget << conflict << 0;
        // When digests fail, an equal date and size is no substitute: the item is treated as
        // changed.
        QTest::newRow("content: dates never make identical") << Item(file(10, t0)) << Item(file(10, t0))
            << byContent << "!" << "!" << toTarget << toTarget << conflict << 1;
        // With only one backend content can't be compared, so the method drops to time and size
        // for the pair. One second apart then counts as identical, and the existing backend isn't
        // asked.
        QTest::newRow("content without a backend: by time and size") << Item(file(10, t0)) << Item(file(10, t0.addSecs(1)))
            << byContent << "abc" << "" << same << same << same << 0;
        // The two backends would give different answers; zero requests show that the folder was
        // settled without them.
        QTest::newRow("content: folders are not hashed") << Item(folder()) << Item(folder())
            << byContent << "abc" << "abd" << same << same << same << 0;
        QTest::newRow("content: links are not hashed") << Item(link("x")) << Item(link("x"))
            << byContent << "abc" << "abd" << same << same << same << 0;
    }
    void decisions() {
        QFETCH(Item, source);
        QFETCH(Item, target);
        QFETCH(ComparisonMethod, method);
        QFETCH(QString, sourceDigest);
        QFETCH(QString, targetDigest);
        QFETCH(int, digestsAsked);
        QFETCH(FileAction, mirror);
        QFETCH(FileAction, update);
        QFETCH(FileAction, twoWay);
        const std::pair<SyncMode, FileAction> modes[] = {
            {SyncMode::mirror, mirror}, {SyncMode::update, update}, {SyncMode::twoWay, twoWay}};
        for (const auto& [mode, expected] : modes) {
            // Made anew for each mode, since every mode builds its own tree and the expected count
            // is per build.
            std::atomic<int> asked = 0;
            // An absent item becomes an empty listing, which is how a one-sided path arises.
            const FileListing sources = source ? FileListing{*source} : FileListing{};
            const FileListing targets = target ? FileListing{*target} : FileListing{};
            const ComparisonTree tree = CompareEngine::buildComparison(
                sources, targets, method, mode, test::pairOf(), digestAnswering(sourceDigest, asked),
                digestAnswering(targetDigest, asked));
            QCOMPARE(tree.entries.size(), size_t(1));
            const ComparisonEntry& entry = tree.entries.front();
            QCOMPARE(entry.action, expected);
            // Right after the build both fields agree; they part only when something changes the
            // action later.
            QCOMPARE(entry.originalAction, entry.action);
            QVERIFY(!entry.isTemporarilyExcluded);
            // The source decides what kind of entry this is, and the target only when the source
            // is absent.
            QCOMPARE(entry.isDirectory(), source ? source->isDirectory : target->isDirectory);
            QCOMPARE(asked.load(), digestsAsked);
        }
    }

    void emptyListings() {
        const FolderPair pair = test::pairOf();
        const ComparisonTree tree = CompareEngine::buildComparison({}, {}, ComparisonMethod::timeAndSize,
                                                                   SyncMode::mirror, pair);
        QVERIFY(tree.entries.empty());
        QVERIFY(tree.incompletePaths.isEmpty());
        QVERIFY(tree.supersededBy.isEmpty());
        QVERIFY(!tree.isAfterSync);
        // Even an empty tree has to say which pair it belongs to.
        QCOMPARE(tree.pairId, pair.id);
    }

    void anyListingOrderGivesOneTree() {
        FileListing source, target;
        // Eight source and four target paths share "a" and "B", which leaves ten entries.
        for (const char* path : {"b", "a/b", "a", "A", "a0", "a.b", "a-b", "B"})
            source.push_back(file(1, t0, path));
        for (const char* path : {"a/c", "a", "z", "B"})
            target.push_back(file(1, t0, path));
        // The whole path is compared by character code, with no special rank for the slash: "-",
        // "." and "/" come in that order before "0", so "a-b" stands between "a" and "a/b".
        const QStringList expected{"A", "B", "a", "a-b", "a.b", "a/b", "a/c", "a0", "b", "z"};
        // A fixed seed makes a failing round repeatable.
        std::mt19937 random(7);
        for (int round = 0; round < 5; ++round) {
            std::shuffle(source.begin(), source.end(), random);
            std::shuffle(target.begin(), target.end(), random);
            QCOMPARE(entryPaths(build(source, target, SyncMode::mirror)), expected);
        }
    }

    // Long listings are sorted on several threads: the tree must still be in path order, with
    // every path once, whatever the listing order and however many paths share a prefix.
    void longListingsSortInPathOrder() {
        FileListing source, target;
        for (int i = 0; i < 120'000; ++i) {
            const QString path = QStringLiteral("d%1/f%2").arg(i % 7).arg(i);
            source.push_back(file(1, t0, path));
            // Every third path is missing from the target, so the join has to cope with one-sided
            // and two-sided entries in close alternation.
            if (i % 3 != 0)
                target.push_back(file(1, t0, path));
        }
        target.push_back(file(1, t0, QStringLiteral("only-target")));
        std::mt19937 random(11);
        std::shuffle(source.begin(), source.end(), random);
        std::shuffle(target.begin(), target.end(), random);
        const ComparisonTree tree = build(source, target, SyncMode::mirror);
        // All 120,000 source paths plus the one that exists only on the target; paths on both
        // sides count once.
        QCOMPARE(tree.entries.size(), size_t(120'001));
        // The strict comparison proves two things at once: the order is right, and no path appears
        // twice.
        for (size_t i = 1; i < tree.entries.size(); ++i)
            QVERIFY(comparePaths(tree.entries[i - 1].relativePath(), tree.entries[i].relativePath()) < 0);
    }

    void codePointOrderBeyondTheBmp() {
        // In UTF-16 the emoji starts with a surrogate, 0xD83D, which is below 0xFF5E, so a plain
        // code unit comparison would put it first. By code point, U+1F600 comes after U+FF5E.
        const QString emoji = QString::fromUtf8("d/\U0001F600"), fullwidth = QString::fromUtf8("d/\uFF5E");
        const FileListing source{file(1, t0, emoji), file(1, t0, fullwidth), file(1, t0, "d/z")};
        const FileListing target{file(1, t0, fullwidth), file(1, t0, emoji)};
        const ComparisonTree tree = build(source, target, SyncMode::mirror);
        QCOMPARE(entryPaths(tree), (QStringList{"d/z", fullwidth, emoji}));
        // Sorting and joining must use the same order. If they differed, these two names could
        // pass each other and end up as one-sided entries.
        QCOMPARE(tree.entries[1].action, FileAction::identical);
        QCOMPARE(tree.entries[2].action, FileAction::identical);
    }

    void canonicallyEquivalentNamesMeet() {
        const FileListing source{file(1, t0, QString::fromUtf8("caf\u00e9")), file(1, t0, "Readme")};
        // The first name is equivalent to its partner and meets it, while Readme and README differ
        // in case and stay apart: three entries in total.
        const FileListing target{file(1, t0, QString::fromUtf8("cafe\u0301")), file(1, t0, "README")};
        const ComparisonTree tree = build(source, target, SyncMode::mirror);
        QCOMPARE(tree.entries.size(), size_t(3));
        const auto cafe = std::find_if(tree.entries.begin(), tree.entries.end(), [](const ComparisonEntry& e) {
            return e.sourceEntry && e.targetEntry;
        });
        QVERIFY(cafe != tree.entries.end());
        // QString equality compares code units, so this shows that a joined entry carries the
        // source's spelling.
        QCOMPARE(cafe->relativePath(), QString::fromUtf8("caf\u00e9"));
        QCOMPARE(cafe->action, FileAction::identical);
    }

    void duplicateListingPathsStayStable() {
        // A stable sort keeps a listing's own order for equivalent paths.
        const FileListing source{file(1, t0, QString::fromUtf8("cafe\u0301")), file(2, t0, QString::fromUtf8("caf\u00e9"))};
        // Equivalent paths within one listing are not merged. The sizes 1 and 2 mark their listing
        // order.
        const ComparisonTree tree = build(source, {}, SyncMode::mirror);
        QCOMPARE(tree.entries.size(), size_t(2));
        QCOMPARE(tree.entries[0].sourceEntry->size, qint64(1));
        QCOMPARE(tree.entries[1].sourceEntry->size, qint64(2));
    }

    void listingsAreNotChanged() {
        // Listed out of order on purpose: sorting the caller's listing in place would bring "a" to
        // the front.
        const FileListing source{file(1, t0, "b"), file(1, t0, "a")};
        const FileListing copy = source;
        build(source, {}, SyncMode::mirror);
        QCOMPARE(source[0].relativePath, copy[0].relativePath);
    }

    void manyDigestsInParallel() {
        FileListing source, target;
        for (int i = 0; i < 200; ++i) {
            source.push_back(file(i, t0, QString("f%1").arg(i)));
            // Same sizes but dates a day apart, so an identical result can come only from the
            // digests.
            target.push_back(file(i, t0.addDays(1), QString("f%1").arg(i)));
        }
        std::atomic<int> running = 0, mostAtOnce = 0;
        auto digest = [&](const FileEntry& entry) {
            const int now = ++running;
            // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
            // once this thread has stored its count or another has stored one at least as high.
            for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {}
            // Holds each call open for a moment so that calls overlap and the peak means
            // something.
            QThread::usleep(200);
            // Must come before the throw, or each failing call would stay counted as running.
            --running;
            if (entry.size % 3 == 0)
                throw std::runtime_error("fails");
            // Both sides give equal text for a pair: size 4 answers "even" twice and size 5
            // answers "f5" twice, while size 6 has already failed.
            return entry.size % 2 == 0 ? QString("even") : entry.relativePath;
        };
        const ComparisonTree tree = CompareEngine::buildComparison(
            source, target, ComparisonMethod::contentHash, SyncMode::mirror, test::pairOf(), digest, digest);
        for (const ComparisonEntry& entry : tree.entries) {
            const qint64 size = entry.sourceEntry->size;
            // Sizes divisible by three, 0 among them, have no digest and are copied. One failing
            // request must not disturb the results of the others.
            QCOMPARE(entry.action, size % 3 != 0 ? FileAction::identical : FileAction::copyToTarget);
        }
        // An upper limit only: the test also passes on a machine that runs fewer digests at once.
        QVERIFY(mostAtOnce <= CompareEngine::kDigestConcurrency);
    }

    void caseConflicts_data() {
        QTest::addColumn<FileListing>("source");
        QTest::addColumn<FileListing>("target");
        QTest::addColumn<SyncMode>("mode");
        // Chooses the side whose contents after the sync are checked for clashing names.
        QTest::addColumn<bool>("onTarget");
        QTest::addColumn<QStringList>("marked");
        // Mirror deletes "foo" from the target as it copies "Foo", so a single spelling remains
        // and there is no clash.
        QTest::newRow("mirror rename: old spelling goes") << FileListing{file(1, t0, "Foo")}
            << FileListing{file(1, t0, "foo")} << SyncMode::mirror << true << QStringList{};
        // Update skips the target's "foo", so it would stand beside the new "Foo". Both entries
        // are marked, not just the newcomer.
        QTest::newRow("update: old spelling stays") << FileListing{file(1, t0, "Foo")}
            << FileListing{file(1, t0, "foo")} << SyncMode::update << true << QStringList{"Foo", "foo"};
        // Case is ignored in the folder part too, so all three paths clash. They are listed in
        // tree order, capitals first.
        QTest::newRow("three spellings") << FileListing{file(1, t0, "a/X"), file(1, t0, "a/x"), file(1, t0, "A/x")}
            << FileListing{} << SyncMode::mirror << true << QStringList{"A/x", "a/X", "a/x"};
        // Folders that differ only in case are left unmarked.
        QTest::newRow("folders never") << FileListing{folder("D"), folder("d")} << FileListing{}
            << SyncMode::mirror << true << QStringList{};
        // Two-way copies "foo" back to the source, where it meets "Foo".
        QTest::newRow("source side, two-way") << FileListing{file(1, t0, "Foo")}
            << FileListing{file(1, t0, "foo")} << SyncMode::twoWay << false << QStringList{"Foo", "foo"};
        // Ignoring case has to work for accented letters too; folding only A to Z would miss this
        // pair.
        QTest::newRow("non-ASCII letters") << FileListing{file(1, t0, QString::fromUtf8("\u00c9t\u00e9"))}
            << FileListing{file(1, t0, QString::fromUtf8("\u00e9t\u00e9"))} << SyncMode::update << true
            << QStringList{QString::fromUtf8("\u00c9t\u00e9"), QString::fromUtf8("\u00e9t\u00e9")};
    }
    void caseConflicts() {
        QFETCH(FileListing, source);
        QFETCH(FileListing, target);
        QFETCH(SyncMode, mode);
        QFETCH(bool, onTarget);
        QFETCH(QStringList, marked);
        ComparisonTree tree = build(source, target, mode);
        // Kept because the detection changes the tree in place, and unmarked entries are compared
        // with their earlier action.
        const ComparisonTree before = tree;
        CompareEngine::detectCaseConflicts(tree, onTarget);
        QStringList found;
        for (size_t i = 0; i < tree.entries.size(); ++i) {
            const ComparisonEntry& entry = tree.entries[i];
            if (entry.action == FileAction::caseConflict) {
                // The original action is replaced too, so the conflict counts as the comparison's
                // own decision and not as a later change to it.
                QCOMPARE(entry.originalAction, FileAction::caseConflict);
                found << entry.relativePath();
            } else {
                QCOMPARE(entry.action, before.entries[i].action);
            }
        }
        QCOMPARE(found, marked);
    }
};

QTEST_GUILESS_MAIN(TestCompareEngine)
#include "TestCompareEngine.moc"
