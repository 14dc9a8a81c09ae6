/*
 * Checks three steps of filtering: joining job and pair filters, reducing dated file series to
 * their newest member, and filtering an already compared tree again. The small builders at the top
 * make listings and entries, and each test feeds them to the engine and compares plain lists,
 * flags and actions. Re-filtering takes a tree and returns a new one, so several tests chain calls
 * and check what survives from one to the next. The rule behind most of those tests is that a
 * filter sets or lifts an exclusion mark, while the entry's action and the user's own edits stay
 * as they were.
 */
#include "compare/FilterEngine.h"

#include "CompareFixtures.h"

#include <QTest>

using namespace ordel;
using namespace ordel::FilterEngine;
using Mapping = QList<QPair<QString, QString>>;

/// What happens to an entry between the comparison and a re-filter, in order.
enum class Edit { excludeByHand, changeActionByHand, excludeByFilter };
using Edits = QList<Edit>;

// QtTest keeps each data column as a QVariant, so the types used in addColumn() and QFETCH() have
// to be registered metatypes.
Q_DECLARE_METATYPE(Mapping)
Q_DECLARE_METATYPE(Edits)
Q_DECLARE_METATYPE(ordel::FileAction)

namespace {

using test::t0;

// Without an explicit date every file gets t0, so rows that give no dates test the tie-break
// between equal times.
FileEntry file(const QString& path, const QDateTime& date = t0) {
    return FileEntry{.relativePath = path, .size = 1, .modificationDate = date};
}

// Keeps the listing's order, so comparing the result also checks that a reduction does not reorder
// the files it keeps.
QStringList paths(const FileListing& listing) {
    QStringList result;
    for (const FileEntry& entry : listing)
        result << entry.relativePath;
    return result;
}

// Turns the map into pairs of superseded path and surviving path. Sorting makes the result
// independent of the map's own order, so expected rows must list their pairs in ascending order.
Mapping sorted(const PathMap<QString>& map) {
    Mapping result;
    for (auto it = map.values().begin(); it != map.values().end(); ++it)
        result.append({it.key(), it.value()});
    std::sort(result.begin(), result.end());
    return result;
}

// Builds an entry that exists on the source side only. The action goes through decide(), as a
// comparison result would, and not through one of the calls that stand for a user's edit.
ComparisonEntry entry(const QString& path, bool isDirectory = false, FileAction action = FileAction::copyToTarget) {
    ComparisonEntry result;
    result.sourceEntry = FileEntry{.relativePath = path, .isDirectory = isDirectory};
    result.decide(action);
    return result;
}

} // namespace

// QtTest runs each private slot as a test, and a slot with the same name plus "_data" supplies its
// rows.
class TestFilterOperations : public QObject {
    Q_OBJECT

private slots:
    void effectiveFilters() {
        // The empty strings here and in ownIncludes must vanish from the joined lists: a blank
        // pattern is no pattern.
        const FilterSet job{{"*.pdf", ""}, {"*.tmp"}, {"*.log"}};
        const FilterSet emptyPair{};
        const FilterSet ownIncludes{{"/docs/"}, {"", "cache/"}, {"*.bak"}};
        // A pair without filters and a pair whose filters are all empty give the same result, the
        // job's lists without their blanks.
        QCOMPARE(FilterEngine::effectiveFilters(std::nullopt, job), (FilterSet{{"*.pdf"}, {"*.tmp"}, {"*.log"}}));
        QCOMPARE(FilterEngine::effectiveFilters(emptyPair, job), (FilterSet{{"*.pdf"}, {"*.tmp"}, {"*.log"}}));
        // A pair's includes replace the job's, so "*.pdf" is gone, while its two other lists are
        // appended after the job's: "*.tmp" then "cache/", "*.log" then "*.bak".
        QCOMPARE(FilterEngine::effectiveFilters(ownIncludes, job),
                 (FilterSet{{"/docs/"}, {"*.tmp", "cache/"}, {"*.log", "*.bak"}}));
    }

    void newestOnly_data() {
        QTest::addColumn<FileListing>("source");
        QTest::addColumn<FileListing>("target");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<Mapping>("superseded");
        // Stamps and modification times disagree on purpose: the name with the latest stamp,
        // March, is the oldest file at t0, and the January name is the newest at t0 plus five
        // days. A reduction that trusted the names would keep the wrong file.
        const FileListing series{file("a_2024-03-01.log", t0), file("a_2024-01-01.log", t0.addDays(5)),
                                 file("a_2024-02-01.log", t0.addDays(1))};
        // A list holding nothing but empty strings counts as no pattern, so the whole series
        // stays.
        QTest::newRow("no pattern") << series << FileListing{} << QStringList{"", ""}
            << paths(series) << Mapping{};
        QTest::newRow("no match") << series << FileListing{} << QStringList{"*.txt"} << paths(series) << Mapping{};
        QTest::newRow("directory-only patterns select nothing") << series << FileListing{} << QStringList{"logs/"}
            << paths(series) << Mapping{};
        // January wins with day 5 against day 1 and day 0, and both losers point straight at it
        // rather than at the next newer file.
        QTest::newRow("latest date wins, not the stamp") << series << FileListing{} << QStringList{"*.log"}
            << QStringList{"a_2024-01-01.log"}
            << Mapping{{"a_2024-02-01.log", "a_2024-01-01.log"}, {"a_2024-03-01.log", "a_2024-01-01.log"}};
        // Both files carry t0, so the greater path decides. The winner comes first in the listing,
        // which shows that listing order plays no part.
        QTest::newRow("equal dates: last path wins")
            << FileListing{file("b_2024-01-02.log"), file("b_2024-01-01.log")} << FileListing{} << QStringList{"*.log"}
            << QStringList{"b_2024-01-02.log"} << Mapping{{"b_2024-01-01.log", "b_2024-01-02.log"}};
        // The names differ only in their stamp, but the folder is part of the series, so each file
        // is alone in its own and survives.
        QTest::newRow("folders form separate series")
            << FileListing{file("x/c_2024-01-01.log"), file("y/c_2024-01-02.log")} << FileListing{} << QStringList{"*.log"}
            << QStringList{"x/c_2024-01-01.log", "y/c_2024-01-02.log"} << Mapping{};
        // The pattern selects both files, but neither name holds a date, so there is no series to
        // reduce.
        QTest::newRow("undated names stay")
            << FileListing{file("a.log"), file("a.log.1")} << FileListing{} << QStringList{"*.log*"}
            << QStringList{"a.log", "a.log.1"} << Mapping{};
        // A time and a tag after the date are left out of the series name together with it. Both
        // names then reduce to the same backup series in "db", and the file that is one day newer
        // wins.
        QTest::newRow("time and tag forms")
            << FileListing{file("db/backup_2024-05-01T10-30_full.tar.gz"), file("db/backup_2024-06-01.tar.gz", t0.addDays(1))}
            << FileListing{} << QStringList{"*.tar.gz"} << QStringList{"db/backup_2024-06-01.tar.gz"}
            << Mapping{{"db/backup_2024-05-01T10-30_full.tar.gz", "db/backup_2024-06-01.tar.gz"}};
        // The time may also follow a blank, be written with dots, and come with or without
        // seconds.
        QTest::newRow("blank time form")
            << FileListing{file("log 2024-05-01 10.30.txt"), file("log 2024-05-02 11.00.15.txt", t0.addDays(1))}
            << FileListing{} << QStringList{"*.txt"} << QStringList{"log 2024-05-02 11.00.15.txt"}
            << Mapping{{"log 2024-05-01 10.30.txt", "log 2024-05-02 11.00.15.txt"}};
        // The first name spells 2024-01-01 in Arabic-Indic digits. It has to count as a date, or
        // the two files would not share a series.
        QTest::newRow("Unicode digits")
            << FileListing{file(QString::fromUtf8("r_\u0662\u0660\u0662\u0664-\u0660\u0661-\u0660\u0661.log")),
                           file("r_2024-01-02.log", t0.addDays(1))}
            << FileListing{} << QStringList{"*.log"} << QStringList{"r_2024-01-02.log"}
            << Mapping{{QString::fromUtf8("r_\u0662\u0660\u0662\u0664-\u0660\u0661-\u0660\u0661.log"), "r_2024-01-02.log"}};
        // Target files join the series of source files. "AB" differs from the source name in
        // letter case alone, so it is the same file and not superseded. The 2023 file of series
        // "s" loses the tie at t0 by its path, and series "t" has no source member, so it is not
        // mapped.
        QTest::newRow("target members")
            << FileListing{file("s_2024-02-01T10-00_ab.log")}
            << FileListing{file("s_2024-02-01T10-00_AB.log"), file("s_2023-12-01.log"), file("t_2023-12-01.log")}
            << QStringList{"*.log"} << QStringList{"s_2024-02-01T10-00_ab.log"}
            << Mapping{{"s_2023-12-01.log", "s_2024-02-01T10-00_ab.log"}};
        // The directory and the link match the pattern and carry dates, but just the third entry
        // is a plain file. It is alone in its series, so nothing is superseded.
        QTest::newRow("directories and links never grouped")
            << FileListing{FileEntry{.relativePath = "d_2024-01-01.log", .isDirectory = true},
                           FileEntry{.relativePath = "d_2024-01-02.log", .isSymlink = true}, file("d_2024-01-03.log")}
            << FileListing{} << QStringList{"*.log"}
            << QStringList{"d_2024-01-01.log", "d_2024-01-02.log", "d_2024-01-03.log"} << Mapping{};
    }
    void newestOnly() {
        QFETCH(FileListing, source);
        QFETCH(FileListing, target);
        QFETCH(QStringList, patterns);
        QFETCH(QStringList, kept);
        QFETCH(Mapping, superseded);
        const NewestOnlyReduction reduction = applyNewestOnly(source, target, patterns);
        // The reduction's source listing holds source files alone, so a superseded target file
        // shows up in the map and not here.
        QCOMPARE(paths(reduction.source), kept);
        QCOMPARE(sorted(reduction.supersededBy), superseded);
    }

    void refilter() {
        ComparisonTree tree;
        tree.pairId = QUuid::createUuid();
        // Two entries match "*.tmp", one at the top and one inside a folder, so the filter has to
        // reach nested names too.
        tree.entries = {entry("a.tmp"), entry("b.txt"), entry("d", true), entry("d/x.tmp")};
        tree.entries[1].action = FileAction::skip; // a user's choice
        // A marker pair with no matching entries, there to show that the map is carried over
        // untouched.
        tree.supersededBy.insert("o", "n");
        const FilterSet job{{}, {"*.tmp"}, {}};
        const ComparisonTree excluded = refilterTree(tree, std::nullopt, job);
        QCOMPARE(excluded.pairId, tree.pairId);
        QCOMPARE(excluded.supersededBy, tree.supersededBy);
        QVERIFY(excluded.entries[0].isTemporarilyExcluded);
        // Exclusion is a mark beside the action, not an action of its own. That is what lets the
        // entry return to copyToTarget once the filter is gone.
        QCOMPARE(excluded.entries[0].action, FileAction::copyToTarget);
        QVERIFY(!excluded.entries[1].isTemporarilyExcluded);
        QCOMPARE(excluded.entries[1].action, FileAction::skip);
        // The folder stays although its one child is excluded: without include patterns, an
        // emptied folder is not dropped.
        QVERIFY(!excluded.entries[2].isTemporarilyExcluded);
        QVERIFY(excluded.entries[3].isTemporarilyExcluded);

        // Starts from the excluded tree, not the first one, so the marks must really be lifted and
        // the actions must have survived both passes.
        const ComparisonTree restored = refilterTree(excluded, std::nullopt, FilterSet{});
        for (const ComparisonEntry& e : restored.entries)
            QVERIFY(!e.isTemporarilyExcluded);
        QCOMPARE(restored.entries[0].action, FileAction::copyToTarget);
        QCOMPARE(restored.entries[1].action, FileAction::skip);
    }

    // A target-only "old.log" deleted by the comparison; the re-filter is an Apply of the
    // filters panel with the job's excludes set to `excludesAtApply`.
    void refilterLiftsOnlyWhatFiltersExcluded_data() {
        QTest::addColumn<Edits>("edits");
        QTest::addColumn<QStringList>("excludesAtApply");
        QTest::addColumn<bool>("excluded");
        QTest::addColumn<FileAction>("action");
        // Matches neither "old.log" nor "new.txt", so it changes the filters without touching an
        // entry.
        const QStringList unrelated{"*.bak"};
        QTest::newRow("excluded by hand, unrelated change")
            << Edits{Edit::excludeByHand} << unrelated << true << FileAction::deleteFromTarget;
        // Applying with no excludes at all must not be taken as a wish to bring back what the user
        // excluded.
        QTest::newRow("excluded by hand, Apply without a change")
            << Edits{Edit::excludeByHand} << QStringList{} << true << FileAction::deleteFromTarget;
        QTest::newRow("action changed by hand, unrelated change")
            << Edits{Edit::changeActionByHand} << unrelated << false << FileAction::identical;
        QTest::newRow("excluded by a filter still in place")
            << Edits{Edit::excludeByFilter} << QStringList{"*.bak", "*.log"} << true << FileAction::deleteFromTarget;
        QTest::newRow("excluded by a filter since removed")
            << Edits{Edit::excludeByFilter} << unrelated << false << FileAction::deleteFromTarget;
        // The hand-set action has to outlive both the exclusion and its lifting, so the entry
        // comes back as identical and not as the deletion first decided.
        QTest::newRow("changed by hand, then excluded by a filter since removed")
            << Edits{Edit::changeActionByHand, Edit::excludeByFilter} << unrelated << false << FileAction::identical;
        // Two causes hold the entry out at once. Removing the filter lifts its own share, and the
        // exclusion by hand keeps the entry out.
        QTest::newRow("excluded by a filter and by hand, the filter removed")
            << Edits{Edit::excludeByFilter, Edit::excludeByHand} << unrelated << true << FileAction::deleteFromTarget;
    }
    void refilterLiftsOnlyWhatFiltersExcluded() {
        QFETCH(Edits, edits);
        QFETCH(QStringList, excludesAtApply);
        QFETCH(bool, excluded);
        QFETCH(FileAction, action);
        ComparisonEntry old;
        old.targetEntry = FileEntry{.relativePath = "old.log"};
        old.decide(FileAction::deleteFromTarget);
        ComparisonTree tree;
        // "new.txt" is a control at index 0 that no step touches. "old.log" must stay at index 1,
        // where the edits and checks below look for it.
        tree.entries = {entry("new.txt"), old};
        // Replays the edits in row order. The order matters, because a filter pass sees the marks
        // and actions left by the steps before it.
        for (const Edit edit : edits) {
            switch (edit) {
            case Edit::excludeByHand: tree.entries[1].excludeByHand(); break;
            case Edit::changeActionByHand: tree.setAction(FileAction::identical, {"old.log"}, SyncMode::mirror); break;
            case Edit::excludeByFilter: tree = refilterTree(tree, std::nullopt, FilterSet{{}, {"*.log"}, {}}); break;
            }
        }
        const ComparisonTree applied = refilterTree(tree, std::nullopt, FilterSet{{}, excludesAtApply, {}});
        QCOMPARE(applied.entries[1].isTemporarilyExcluded, excluded);
        QCOMPARE(applied.entries[1].action, action);
        // An excluded entry must not be counted even though its action is still a deletion. A row
        // that ends with the filter lifted and deleteFromTarget expects 1; one that ends excluded,
        // or as identical, expects 0.
        QCOMPARE(applied.summary().toDelete, !excluded && action == FileAction::deleteFromTarget ? 1 : 0);
        QVERIFY(!applied.entries[0].isTemporarilyExcluded);
    }

    void refilterWithIncludesDropsEmptyFolders() {
        // A link that exists on the target side only and matches no include pattern, neither by
        // its own name nor by the "y.txt" it points to.
        ComparisonEntry link;
        link.targetEntry = FileEntry{.relativePath = "b/link", .symlinkTarget = "y.txt", .isSymlink = true};
        link.decide(FileAction::deleteFromTarget);
        ComparisonTree tree;
        // "a" keeps a matching file, "b" keeps just the link, and "c" has nothing inside, so each
        // folder tests a different reason to stay or go.
        tree.entries = {entry("a", true), entry("a/x.pdf"), entry("b", true), link, entry("b/y.txt"),
                        entry("c", true), entry("top.txt")};
        const ComparisonTree refiltered = refilterTree(tree, FilterSet{{"*.pdf"}, {}, {}}, FilterSet{});
        QStringList kept;
        for (const ComparisonEntry& e : refiltered.entries)
            if (!e.isTemporarilyExcluded)
                kept << e.relativePath();
        // Includes do not remove the link, and the link in turn keeps "b" alive. "c" goes because
        // nothing below it stays, and "b/y.txt" and "top.txt" go because they do not match
        // "*.pdf".
        QCOMPARE(kept, (QStringList{"a", "a/x.pdf", "b", "b/link"}));
    }

    void refilterPrunedDirectoryTakesItsContent() {
        ComparisonTree tree;
        // The file below the folder has to go with it. The last entry bears the same name but is a
        // file, so a pattern ending in "/" must leave it alone.
        tree.entries = {entry("node_modules", true), entry("node_modules/p/x.js"), entry("src/node_modules")};
        const ComparisonTree refiltered = refilterTree(tree, std::nullopt, FilterSet{{}, {"node_modules/"}, {}});
        QVERIFY(refiltered.entries[0].isTemporarilyExcluded);
        QVERIFY(refiltered.entries[1].isTemporarilyExcluded);
        QVERIFY(!refiltered.entries[2].isTemporarilyExcluded);
    }
};

QTEST_GUILESS_MAIN(TestFilterOperations)
#include "TestFilterOperations.moc"
