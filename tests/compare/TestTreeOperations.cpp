/*
 * Checks what can happen to a finished comparison before a sync runs it: which actions a user may
 * pick, how choices and manual exclusions are applied by path, and how a tree is made ready for
 * syncing. An entry carries two actions: originalAction, decided by the comparison, and action,
 * which may change later; the first limits what the second can become. preparedForSync returns a
 * new tree and leaves its own unchanged. It combines rules that work down the tree, where a
 * blocked folder holds back its content, with rules that work up, where remaining content keeps
 * its folder.
 */
#include "compare/FileEntry.h"

#include <QTest>

using namespace ordel;
using namespace Qt::StringLiterals;
using Actions = QList<QPair<QString, ordel::FileAction>>;

// These macros must stand at global scope because they specialise a Qt template. Actions needs its
// alias: the comma in the full type would split the macro's single argument in two.
Q_DECLARE_METATYPE(ordel::FileAction)
Q_DECLARE_METATYPE(ordel::SyncMode)
Q_DECLARE_METATYPE(Actions)
Q_DECLARE_METATYPE(std::vector<ordel::FileAction>)

namespace {

// An unscoped enum, so it converts to int for the data column; the test turns it back with
// Sides(sides).
enum Sides { sourceOnly, targetOnly, both };

/// An entry as the comparison leaves it; `flags` may hold "dir", "excluded", "sourceLink",
/// "targetLink"; `action` differs from `original` where the user changed it.
ComparisonEntry entry(const QString& path, FileAction original, Sides sides = both, QStringList flags = {},
                      std::optional<FileAction> action = std::nullopt) {
    const bool isDirectory = flags.contains("dir");
    // Items are 7 bytes unless a test changes that; the byte total expected in summary() builds on
    // this number.
    FileEntry item{.relativePath = path, .size = 7, .isDirectory = isDirectory};
    ComparisonEntry result;
    if (sides != targetOnly) {
        result.sourceEntry = item;
        // The link flag is set per side after copying the item, so a link on one side can face a
        // real folder on the other.
        result.sourceEntry->isSymlink = flags.contains("sourceLink");
    }
    if (sides != sourceOnly) {
        result.targetEntry = item;
        result.targetEntry->isSymlink = flags.contains("targetLink");
    }
    // decide has to come before the override below: it sets the current action along with the
    // original one, so running it last would erase the user's choice.
    result.decide(original);
    if (action)
        result.action = *action;
    // Exclusion is a flag beside the action. An excluded entry still shows what the comparison
    // decided for it.
    result.isTemporarilyExcluded = flags.contains("excluded");
    return result;
}

Actions actionsOf(const ComparisonTree& tree) {
    Actions actions;
    for (const ComparisonEntry& e : tree.entries)
        actions.append({e.relativePath(), e.action});
    return actions;
}

ComparisonTree treeOf(std::vector<ComparisonEntry> entries) {
    ComparisonTree tree;
    // A fresh id for each tree lets preparedForSync() show that it carries the id over.
    tree.pairId = QUuid::createUuid();
    tree.entries = ComparisonEntries(std::move(entries));
    return tree;
}

using A = FileAction;

} // namespace

class TestTreeOperations : public QObject {
    Q_OBJECT

private slots:
    // The rows pair an original action with the sides that exist and the sync mode. In each row
    // the original action is part of the list, so a user can return to it after a change.
    void allowedActions_data() {
        QTest::addColumn<FileAction>("original");
        QTest::addColumn<int>("sides");
        QTest::addColumn<SyncMode>("mode");
        QTest::addColumn<std::vector<FileAction>>("expected");
        // A case conflict offers the same two choices in the three modes: neither copying nor
        // deleting can be picked.
        for (SyncMode mode : {SyncMode::mirror, SyncMode::update, SyncMode::twoWay})
            QTest::addRow("case conflict %d", int(mode)) << A::caseConflict << int(both) << mode
                                                         << std::vector{A::caseConflict, A::skip};
        // An ordinary conflict, unlike a case conflict, can be settled by copying in either
        // direction.
        QTest::newRow("two-way conflict") << A::conflict << int(both) << SyncMode::twoWay
            << std::vector{A::conflict, A::copyToTarget, A::copyToSource, A::identical, A::skip};
        QTest::newRow("mirror target only") << A::deleteFromTarget << int(targetOnly) << SyncMode::mirror
            << std::vector{A::deleteFromTarget, A::identical, A::skip};
        // The same target-only item as in the row above, but update mode doesn't offer to delete
        // it.
        QTest::newRow("update target only") << A::skip << int(targetOnly) << SyncMode::update
            << std::vector{A::identical, A::skip};
        // An item found just on the source can mean two things in two-way mode: it is new and
        // should be copied, or it was deleted on the target and should go here too.
        QTest::newRow("two-way deletion on source") << A::deleteFromSource << int(sourceOnly) << SyncMode::twoWay
            << std::vector{A::copyToTarget, A::deleteFromSource, A::identical, A::skip};
        QTest::newRow("mirror copy") << A::copyToTarget << int(both) << SyncMode::mirror
            << std::vector{A::copyToTarget, A::identical, A::skip};
    }
    void allowedActions() {
        QFETCH(FileAction, original);
        QFETCH(int, sides);
        QFETCH(SyncMode, mode);
        QFETCH(std::vector<FileAction>, expected);
        ComparisonEntry e = entry("p", original, Sides(sides));
        e.action = A::skip; // the list follows the comparison's decision, not the current action
        QCOMPARE(e.allowedActions(mode), expected);
    }

    void setAction() {
        ComparisonTree tree = treeOf({entry("a", A::copyToTarget), entry("b", A::identical), entry("c", A::deleteFromTarget, targetOnly)});
        // Mirror mode allows copyToSource for none of the three entries, so the call changes
        // nothing; a forbidden action is passed over entry by entry.
        tree.setAction(A::copyToSource, {"a", "b", "c"}, SyncMode::mirror);
        QCOMPARE(actionsOf(tree), (Actions{{"a", A::copyToTarget}, {"b", A::identical}, {"c", A::deleteFromTarget}}));
        tree.setAction(A::skip, {"a", "b"}, SyncMode::mirror);
        QCOMPARE(actionsOf(tree), (Actions{{"a", A::skip}, {"b", A::skip}, {"c", A::deleteFromTarget}}));
        // The user's choice lands in action alone. If originalAction became skip too, the list of
        // allowed actions would shrink and the way back would be lost.
        for (const ComparisonEntry& e : tree.entries)
            QVERIFY(e.originalAction != A::skip);
        // An empty list of paths means no entries, not the whole tree: copyToTarget would be
        // allowed for a, yet a stays skipped.
        tree.setAction(A::copyToTarget, {}, SyncMode::mirror);
        QCOMPARE(tree.entries[0].action, A::skip);
    }

    void setActionFindsAPathInAnySpelling() {
        ComparisonTree tree = treeOf({entry("a", A::copyToTarget), entry(u"caf\u00e9"_s, A::copyToTarget)});
        // The tree holds the composed spelling and the request uses the decomposed one, so the
        // lookup can't rely on plain string equality.
        tree.setAction(A::skip, {u"cafe\u0301"_s}, SyncMode::mirror);
        QCOMPARE(tree.entries[1].action, A::skip);
        QCOMPARE(tree.entries[0].action, A::copyToTarget);
    }

    void excludeByHandTakesAFolderAndWhatIsBelowIt() {
        // "a b" and "a.txt" sort between "a" and "a/x", and stay.
        ComparisonTree tree = treeOf({entry("a", A::copyToTarget, both, {"dir"}), entry("a b", A::copyToTarget),
                                      entry("a.txt", A::copyToTarget), entry("a/x", A::copyToTarget, both, {"dir"}),
                                      entry("a/x/y", A::copyToTarget), entry("ab", A::copyToTarget),
                                      entry(u"caf\u00e9"_s, A::copyToTarget)});
        // Naming a takes a/x and a/x/y along, the next two paths are named themselves, and a path
        // that no entry has is passed over.
        tree.excludeByHand({"a", "ab", u"cafe\u0301"_s, "no/such/path"});
        QStringList excluded;
        for (const ComparisonEntry& e : tree.entries) {
            // The two exclusion flags are set together, and the action beside them stays as the
            // comparison decided it.
            QCOMPARE(e.isExcludedByHand, e.isTemporarilyExcluded);
            QCOMPARE(e.action, A::copyToTarget);
            if (e.isExcludedByHand)
                excluded << e.relativePath();
        }
        QCOMPARE(excluded, (QStringList{"a", "a/x", "a/x/y", "ab", u"caf\u00e9"_s}));
    }

    void skipIncompletePaths() {
        ComparisonTree whole = treeOf({entry("a", A::copyToTarget), entry("b", A::identical),
                                       entry("c", A::caseConflict), entry("d", A::copyToTarget, both, {"excluded"})});
        whole.incompletePaths.insert("");
        whole.skipIncompletePaths();
        // Just the pending copy of a is turned into skip. An identical entry and a case conflict
        // stay as they are, and so does d, which is excluded already.
        QCOMPARE(actionsOf(whole), (Actions{{"a", A::skip}, {"b", A::identical}, {"c", A::caseConflict}, {"d", A::copyToTarget}}));

        ComparisonTree part = treeOf({entry("a", A::copyToTarget), entry("a/x", A::deleteFromTarget),
                                      entry("a/y/z", A::conflict), entry("ab", A::copyToTarget), entry("b/a", A::copyToTarget)});
        // An incomplete folder covers itself and what lies below it at any depth, pending
        // deletions and conflicts included. ab and b/a are not below a and keep their copies.
        part.incompletePaths.insert("a");
        part.skipIncompletePaths();
        QCOMPARE(actionsOf(part), (Actions{{"a", A::skip}, {"a/x", A::skip}, {"a/y/z", A::skip},
                                           {"ab", A::copyToTarget}, {"b/a", A::copyToTarget}}));
    }

    void skipThroughSymlinkedDirectories() {
        ComparisonTree tree = treeOf({entry("l", A::identical, both, {"dir", "targetLink"}),
                                      entry("l/copy", A::copyToTarget), entry("l/gone", A::deleteFromSource),
                                      entry("l/both", A::conflict), entry("m", A::copyToTarget)});
        // The result is the number of entries changed: l/copy and l/both. The deletion of l/gone
        // stays because it acts on the source, where l is a real folder and not a link.
        QCOMPARE(tree.skipThroughSymlinkedDirectories(), qint64(2));
        QCOMPARE(actionsOf(tree), (Actions{{"l", A::identical}, {"l/copy", A::skip}, {"l/gone", A::deleteFromSource},
                                           {"l/both", A::skip}, {"m", A::copyToTarget}}));
        ComparisonTree plain = treeOf({entry("x", A::copyToTarget)});
        QCOMPARE(plain.skipThroughSymlinkedDirectories(), qint64(0));
    }

    void preparedForSync_data() {
        QTest::addColumn<std::vector<ComparisonEntry>>("entries");
        QTest::addColumn<SyncMode>("mode");
        QTest::addColumn<Actions>("expected");
        QTest::addColumn<QStringList>("incomplete");
        // A conflict nobody settled must not reach the sync as an open question, so it becomes
        // skip.
        QTest::newRow("conflicts are skipped") << std::vector{entry("a", A::conflict)} << SyncMode::twoWay
            << Actions{{"a", A::skip}} << QStringList{};
        // Update mode leaves the source alone, so deletions there are dropped together with copies
        // to it.
        QTest::newRow("update drops copies to the source")
            << std::vector{entry("a", A::copyToSource), entry("b", A::deleteFromSource, sourceOnly)} << SyncMode::update
            << Actions{{"a", A::skip}, {"b", A::skip}} << QStringList{};
        QTest::newRow("two-way keeps copies to the source") << std::vector{entry("a", A::copyToSource)} << SyncMode::twoWay
            << Actions{{"a", A::copyToSource}} << QStringList{};
        // A skipped folder stops its whole subtree, the deletion of d/g/h included. There is no
        // entry for d/g, so the block has to follow the path and can't pass from parent entry to
        // child entry.
        QTest::newRow("skipped folder holds back its content")
            << std::vector{entry("d", A::copyToTarget, both, {"dir"}, A::skip), entry("d/f", A::copyToTarget),
                           entry("d/g/h", A::deleteFromTarget, targetOnly), entry("e", A::copyToTarget)}
            << SyncMode::mirror << Actions{{"d", A::skip}, {"d/f", A::skip}, {"d/g/h", A::skip}, {"e", A::copyToTarget}} << QStringList{};
        // This row and the next end with the same action on d but differ in where it came from.
        // Here the comparison found the folder identical, so it exists on both sides and d/f can
        // be copied.
        QTest::newRow("folder found identical blocks nothing")
            << std::vector{entry("d", A::identical, both, {"dir"}), entry("d/f", A::copyToTarget)}
            << SyncMode::mirror << Actions{{"d", A::identical}, {"d/f", A::copyToTarget}} << QStringList{};
        // Here the user replaced a pending copy by identical, which leaves the folder undone just
        // as skip does. Only originalAction tells the two cases apart.
        QTest::newRow("folder declared identical blocks")
            << std::vector{entry("d", A::copyToTarget, both, {"dir"}, A::identical), entry("d/f", A::copyToTarget)}
            << SyncMode::mirror << Actions{{"d", A::identical}, {"d/f", A::skip}} << QStringList{};
        // The excluded folder keeps its action copyToTarget but won't be carried out, so a check
        // of the action alone would miss the block.
        QTest::newRow("excluded folder blocks")
            << std::vector{entry("d", A::copyToTarget, both, {"dir", "excluded"}), entry("d/f", A::copyToTarget)}
            << SyncMode::mirror << Actions{{"d", A::copyToTarget}, {"d/f", A::skip}} << QStringList{};
        // This rule runs upwards: d/a stays, so deleting d would take it along or fail, and d
        // becomes skip. Its sibling d/b can still be deleted.
        QTest::newRow("folder kept while a file below it stays")
            << std::vector{entry("d", A::deleteFromTarget, targetOnly, {"dir"}),
                           entry("d/a", A::deleteFromTarget, targetOnly, {}, A::skip),
                           entry("d/b", A::deleteFromTarget, targetOnly)}
            << SyncMode::mirror << Actions{{"d", A::skip}, {"d/a", A::skip}, {"d/b", A::deleteFromTarget}} << QStringList{};
        // The action of d/a still says delete, but the exclusion means it stays, so it keeps d
        // just as a skipped file would.
        QTest::newRow("excluded file keeps its folder")
            << std::vector{entry("d", A::deleteFromTarget, targetOnly, {"dir"}),
                           entry("d/a", A::deleteFromTarget, targetOnly, {"excluded"})}
            << SyncMode::mirror << Actions{{"d", A::skip}, {"d/a", A::deleteFromTarget}} << QStringList{};
        // The conflict is turned into skip, and what is skipped remains. Judging d as if its
        // content were gone would therefore be wrong.
        QTest::newRow("a conflict below keeps the folder")
            << std::vector{entry("d", A::deleteFromSource, sourceOnly, {"dir"}), entry("d/c", A::conflict)}
            << SyncMode::twoWay << Actions{{"d", A::skip}, {"d/c", A::skip}} << QStringList{};
        // The counterpart to the rows above: nothing below d remains, so the folder's own deletion
        // stands.
        QTest::newRow("whole folder deleted")
            << std::vector{entry("d", A::deleteFromTarget, targetOnly, {"dir"}), entry("d/a", A::deleteFromTarget, targetOnly)}
            << SyncMode::mirror << Actions{{"d", A::deleteFromTarget}, {"d/a", A::deleteFromTarget}} << QStringList{};
        // Copying l/f would write through the link on the target to wherever it leads. Deleting
        // l/g touches the source and goes ahead.
        QTest::newRow("copy below a target link")
            << std::vector{entry("l", A::identical, both, {"dir", "targetLink"}), entry("l/f", A::copyToTarget),
                           entry("l/g", A::deleteFromSource)}
            << SyncMode::twoWay << Actions{{"l", A::identical}, {"l/f", A::skip}, {"l/g", A::deleteFromSource}} << QStringList{};
        QTest::newRow("incomplete paths first")
            << std::vector{entry("i", A::copyToTarget, both, {"dir"}), entry("i/f", A::copyToTarget)}
            << SyncMode::mirror << Actions{{"i", A::skip}, {"i/f", A::skip}} << QStringList{"i"};
    }
    void preparedForSync() {
        QFETCH(std::vector<ComparisonEntry>, entries);
        QFETCH(SyncMode, mode);
        QFETCH(Actions, expected);
        QFETCH(QStringList, incomplete);
        ComparisonTree tree = treeOf(entries);
        for (const QString& path : incomplete)
            tree.incompletePaths.insert(path);
        // Values that differ from the defaults, so that a field forgotten when the new tree is
        // made shows up below.
        tree.supersededBy.insert("old", "new");
        tree.isAfterSync = true;
        const Actions before = actionsOf(tree);
        const ComparisonTree prepared = tree.preparedForSync(mode);
        QCOMPARE(actionsOf(prepared), expected);
        // The tree that was passed through must keep its actions; the prepared one is a separate
        // result.
        QCOMPARE(actionsOf(tree), before);
        QCOMPARE(prepared.pairId, tree.pairId);
        QCOMPARE(prepared.incompletePaths, tree.incompletePaths);
        QCOMPARE(prepared.supersededBy, tree.supersededBy);
        QVERIFY(prepared.isAfterSync);
        for (size_t i = 0; i < entries.size(); ++i) {
            // Compared by index, so preparing must also keep the entries in number and order. The
            // original actions and exclusions survive even where the action was changed.
            QCOMPARE(prepared.entries[i].originalAction, tree.entries[i].originalAction);
            QCOMPARE(prepared.entries[i].isTemporarilyExcluded, tree.entries[i].isTemporarilyExcluded);
        }
    }

    void summary() {
        QCOMPARE(treeOf({}).summary(), ComparisonSummary());
        ComparisonEntry copyBack = entry("b", A::copyToSource);
        copyBack.sourceEntry->size = 10;
        copyBack.targetEntry->size = 30;
        ComparisonEntry targetOnlyCopy = entry("c", A::copyToSource, targetOnly);
        // Of the eleven entries, j is excluded and counts nowhere. a and k go to the target, b and
        // c to the source, which makes four copies; a folder such as k counts like a file.
        const ComparisonTree tree = treeOf({entry("a", A::copyToTarget), copyBack, targetOnlyCopy,
                                            entry("d", A::deleteFromTarget), entry("e", A::deleteFromSource),
                                            entry("f", A::identical), entry("g", A::conflict), entry("h", A::caseConflict),
                                            entry("i", A::skip), entry("j", A::copyToTarget, both, {"excluded"}),
                                            entry("k", A::copyToTarget, sourceOnly, {"dir"})});
        // The bytes add up the copies alone: 7 for a, 10 for b, 7 for c and 7 for k, together 31.
        // Deletions move no data and add nothing. Adding the summary to itself below doubles this
        // to 62.
        const ComparisonSummary expected{.toCopy = 4, .toDelete = 2, .toTarget = 2, .toSource = 2,
                                         .deleteOnTarget = 1, .deleteOnSource = 1, .identical = 1, .conflicts = 1,
                                         .caseConflicts = 1, .skipped = 1, .bytesToTransfer = 7 + 10 + 7 + 7};
        QCOMPARE(tree.summary(), expected);
        QCOMPARE(expected.adding(expected).bytesToTransfer, qint64(62));
        QCOMPARE(expected.adding(ComparisonSummary()), expected);
    }
};

QTEST_GUILESS_MAIN(TestTreeOperations)
#include "TestTreeOperations.moc"
