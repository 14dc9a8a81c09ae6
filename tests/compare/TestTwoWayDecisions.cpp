/*
 * Checks how a two-way comparison uses records of the last sync to tell a deletion from a new
 * item. buildComparison first decides from the two listings alone; applyBaseline then revises that
 * tree with the records and two flags that say whether a listing was empty. An item missing on one
 * side is deleted on the other if what remains still matches its record, and copied back if it has
 * changed or has no record. Empty listings and emptied folders are exceptions: there the remaining
 * items are copied, not deleted.
 */
#include "compare/CompareEngine.h"

#include "CompareFixtures.h"

#include <QTest>

using namespace ordel;
using Memory = QList<QPair<QString, ordel::BaselineRecord>>;
using Actions = QList<QPair<QString, ordel::FileAction>>;

Q_DECLARE_METATYPE(ordel::FileAction)
Q_DECLARE_METATYPE(Memory)
Q_DECLARE_METATYPE(Actions)

namespace {

using test::t0;
// 100 seconds from t0, far more than the tolerance, so holding an item against the date recorded
// for the wrong side would show as a change.
const QDateTime t1 = t0.addSecs(100);

FileEntry file(const QString& path, qint64 size, const QDateTime& date) {
    return FileEntry{.relativePath = path, .size = size, .modificationDate = date};
}
FileEntry folder(const QString& path, const QDateTime& date = t0) {
    return FileEntry{.relativePath = path, .modificationDate = date, .isDirectory = true};
}
/// Recorded after the last sync: 10 bytes, source at t0, target at t1.
BaselineRecord fileRecord() { return {10, t0, t1, false}; }
BaselineRecord folderRecord() { return {0, t0, t1, true}; }

// The tree as decided without records; applyBaseline is left to the tests.
ComparisonTree twoWayTree(const FileListing& source, const FileListing& target) {
    return CompareEngine::buildComparison(source, target, ComparisonMethod::timeAndSize, SyncMode::twoWay,
                                          test::pairOf());
}

} // namespace

class TestTwoWayDecisions : public QObject {
    Q_OBJECT

private slots:
    void decisions_data() {
        QTest::addColumn<FileListing>("source");
        QTest::addColumn<FileListing>("target");
        QTest::addColumn<Memory>("memory");
        QTest::addColumn<Actions>("expected");
        const auto toTarget = FileAction::copyToTarget, toSource = FileAction::copyToSource,
                   delTarget = FileAction::deleteFromTarget, delSource = FileAction::deleteFromSource;
        // Keeps a listing from being empty. Without it the rule for empty listings would apply,
        // and the deletions expected below would turn into copies.
        const FileEntry other = file("other", 1, t0);
        const Memory recorded{{"f", fileRecord()}};

        // 1.5 s from the recorded date still counts as unchanged, so the file is taken as deleted
        // on the source and goes from the target too. At 2.5 s, in the next row, it counts as
        // changed and is copied back.
        QTest::newRow("gone from source, target 1.5 s off") << FileListing{other}
            << FileListing{file("f", 10, t1.addMSecs(1500))} << recorded << Actions{{"f", delTarget}, {"other", toTarget}};
        QTest::newRow("gone from source, target 2.5 s off") << FileListing{other}
            << FileListing{file("f", 10, t1.addMSecs(2500))} << recorded << Actions{{"f", toSource}, {"other", toTarget}};
        // The date is exact but the size is 11, not the recorded 10; one difference is enough to
        // save the file.
        QTest::newRow("gone from source, target resized") << FileListing{other}
            << FileListing{file("f", 11, t1)} << recorded << Actions{{"f", toSource}, {"other", toTarget}};
        // Dates don't matter for folders: four days off the record still counts as unchanged.
        QTest::newRow("folder gone from source") << FileListing{other}
            << FileListing{folder("f", t1.addDays(4))} << Memory{{"f", folderRecord()}} << Actions{{"f", delTarget}, {"other", toTarget}};
        // The record describes a file and the target now has a folder, so this is not the item
        // that was synced, and it is copied.
        QTest::newRow("target kind differs from record") << FileListing{other}
            << FileListing{folder("f")} << recorded << Actions{{"f", toSource}, {"other", toTarget}};
        // Exactly 2 s off, and earlier rather than later, is still within the tolerance. Three
        // seconds, in the next row, are not.
        QTest::newRow("gone from target, source unchanged") << FileListing{file("f", 10, t0.addSecs(-2))}
            << FileListing{other} << recorded << Actions{{"f", delSource}, {"other", toSource}};
        QTest::newRow("gone from target, source changed") << FileListing{file("f", 10, t0.addSecs(3))}
            << FileListing{other} << recorded << Actions{{"f", toTarget}, {"other", toSource}};
        // Both files match their records, yet neither is deleted: an empty listing is not taken as
        // proof that everything was removed.
        QTest::newRow("source listing empty") << FileListing{}
            << FileListing{file("f", 10, t1), file("g", 10, t1)} << Memory{{"f", fileRecord()}, {"g", fileRecord()}}
            << Actions{{"f", toSource}, {"g", toSource}};
        QTest::newRow("target listing empty") << FileListing{file("f", 10, t0)}
            << FileListing{} << recorded << Actions{{"f", toTarget}};
        // The folder docs still exists on the source but has lost its whole content, which is
        // treated like an empty listing: the old files are copied back.
        QTest::newRow("emptied folder keeps its old files")
            << FileListing{folder("docs"), other}
            << FileListing{folder("docs"), file("docs/a.txt", 10, t1), file("docs/b.txt", 10, t1)}
            << Memory{{"docs/a.txt", fileRecord()}, {"docs/b.txt", fileRecord()}}
            << Actions{{"docs", FileAction::identical}, {"docs/a.txt", toSource}, {"docs/b.txt", toSource}, {"other", toTarget}};
        // The same two files as above, but docs/c.txt shows that the folder was really read, so
        // now the missing ones count as deleted.
        QTest::newRow("folder still holding an item")
            << FileListing{folder("docs"), file("docs/c.txt", 1, t0)}
            << FileListing{folder("docs"), file("docs/a.txt", 10, t1), file("docs/b.txt", 10, t1)}
            << Memory{{"docs/a.txt", fileRecord()}, {"docs/b.txt", fileRecord()}}
            << Actions{{"docs", FileAction::identical}, {"docs/a.txt", delTarget}, {"docs/b.txt", delTarget}, {"docs/c.txt", toTarget}};
        // The parent a/b is gone from the source as well, so looking at the direct parent isn't
        // enough; the emptied folder is a, two levels above the file.
        QTest::newRow("emptied grandparent") << FileListing{folder("a"), other}
            << FileListing{folder("a"), folder("a/b"), file("a/b/f", 10, t1)}
            << Memory{{"a/b", folderRecord()}, {"a/b/f", fileRecord()}}
            << Actions{{"a", FileAction::identical}, {"a/b", toSource}, {"a/b/f", toSource}, {"other", toTarget}};
        // x/a matches its record but is copied, not deleted: on the target x is a file and can
        // hold nothing, so the missing child counts like the content of an emptied folder.
        QTest::newRow("source folder facing a target file keeps its old files")
            << FileListing{folder("x"), file("x/a", 10, t0)} << FileListing{file("x", 3, t1), other}
            << Memory{{"x/a", fileRecord()}}
            << Actions{{"other", toSource}, {"x", FileAction::identical}, {"x/a", toTarget}};
        // The sizes 12 and 13 both differ from the recorded 10, so neither side can win.
        QTest::newRow("changed on both sides") << FileListing{file("f", 12, t0.addSecs(30))}
            << FileListing{file("f", 13, t1.addSecs(30))} << recorded << Actions{{"f", FileAction::conflict}};
        QTest::newRow("changed on neither") << FileListing{file("f", 10, t0)}
            << FileListing{file("f", 10, t1)} << recorded << Actions{{"f", toSource}};
        // The target's date is the older one, 99 s before t0 against 50 s, but it is the target
        // that left its record. The record outweighs the order of the dates.
        QTest::newRow("changed on the target only") << FileListing{file("f", 10, t0.addSecs(-50))}
            << FileListing{file("f", 10, t0.addSecs(-99))} << Memory{{"f", {10, t0.addSecs(-50), t1, false}}}
            << Actions{{"f", toSource}};
        // The mirror image: the source is older by date but has grown from 10 to 14 bytes, so it
        // is the changed side.
        QTest::newRow("changed on the source only") << FileListing{file("f", 14, t0)}
            << FileListing{file("f", 10, t1)} << recorded << Actions{{"f", toTarget}};
        // A change of kind counts as a change. The source still matches, so the target's folder
        // wins; in the next row the source is 5 s off as well, and that makes a conflict.
        QTest::newRow("now a folder on the target, source unchanged") << FileListing{file("f", 10, t0)}
            << FileListing{folder("f", t0.addSecs(500))} << recorded << Actions{{"f", toSource}};
        QTest::newRow("now a folder on the target, source changed") << FileListing{file("f", 10, t0.addSecs(5))}
            << FileListing{folder("f", t0.addSecs(-500))} << recorded << Actions{{"f", FileAction::conflict}};
        // Recorded as a folder and still one on the target, whose date is ignored, so just the
        // source has changed. With files on both sides, as in the next row, both differ from the
        // record.
        QTest::newRow("recorded folder, target folder") << FileListing{file("f", 3, t0)}
            << FileListing{folder("f", t0.addSecs(50))} << Memory{{"f", folderRecord()}} << Actions{{"f", toTarget}};
        QTest::newRow("recorded folder, target file") << FileListing{file("f", 3, t0)}
            << FileListing{file("f", 4, t0.addSecs(50))} << Memory{{"f", folderRecord()}} << Actions{{"f", FileAction::conflict}};
        // The record says file and both sides are folders, but entries found identical are not
        // revised, however badly the record fits.
        QTest::newRow("folders on both sides untouched") << FileListing{folder("f", t0.addSecs(9))}
            << FileListing{folder("f")} << Memory{{"f", fileRecord()}} << Actions{{"f", FileAction::identical}};
        QTest::newRow("identical entry untouched") << FileListing{file("f", 4, t0)}
            << FileListing{file("f", 4, t0)} << recorded << Actions{{"f", FileAction::identical}};
        // There are records, but none for f, so nothing proves that it was ever on the source; it
        // counts as new.
        QTest::newRow("no record for the path") << FileListing{other}
            << FileListing{file("f", 10, t1)} << Memory{{"g", fileRecord()}} << Actions{{"f", toSource}, {"other", toTarget}};
        // The record is stored under the decomposed spelling and the file is listed under the
        // composed one. A missed lookup would copy the file back instead of deleting it.
        QTest::newRow("record found by equivalent spelling") << FileListing{other}
            << FileListing{file(QString::fromUtf8("caf\u00e9"), 10, t1)} << Memory{{QString::fromUtf8("cafe\u0301"), fileRecord()}}
            << Actions{{QString::fromUtf8("caf\u00e9"), delTarget}, {"other", toTarget}};
    }
    void decisions() {
        QFETCH(FileListing, source);
        QFETCH(FileListing, target);
        QFETCH(Memory, memory);
        QFETCH(Actions, expected);
        BaselineRecords records;
        for (const auto& [path, record] : memory)
            records.insert(path, record);
        ComparisonTree tree = twoWayTree(source, target);
        CompareEngine::applyBaseline(tree, records, source.empty(), target.empty());
        Actions actual;
        for (const ComparisonEntry& entry : tree.entries) {
            // A revised decision is the comparison's own, so both actions must change together;
            // otherwise it would look like a choice made by the user.
            QCOMPARE(entry.originalAction, entry.action);
            actual.append({entry.relativePath(), entry.action});
        }
        QCOMPARE(actual, expected);
    }

    void emptyMemoryChangesNothing() {
        const FileListing target{file("f", 10, t1)};
        ComparisonTree tree = twoWayTree({}, target);
        // With no records at all the first decision stands, and the file found just on the target
        // is copied to the source.
        CompareEngine::applyBaseline(tree, {}, true, false);
        QCOMPARE(tree.entries.front().action, FileAction::copyToSource);
    }

    void userChangesOfOtherEntriesStay() {
        ComparisonTree tree = twoWayTree({file("other", 1, t0)}, {file("f", 10, t1)});
        // Entries are in path order, so back() is other and front() is f. other has no record, and
        // revising f must not reset the choice made here.
        tree.entries.back().action = FileAction::skip;
        BaselineRecords records;
        records.insert("f", fileRecord());
        CompareEngine::applyBaseline(tree, records, false, false);
        QCOMPARE(tree.entries.front().action, FileAction::deleteFromTarget);
        QCOMPARE(tree.entries.back().action, FileAction::skip);
    }
};

QTEST_GUILESS_MAIN(TestTwoWayDecisions)
#include "TestTwoWayDecisions.moc"
