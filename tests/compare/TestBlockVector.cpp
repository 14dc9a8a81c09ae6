/*
 * Checks a sequence that keeps its elements in blocks of 4096 and shares those blocks between
 * copies until one of them writes. The slots cover order and iteration across block edges, copying
 * on write, moving and appending. Values equal their index, so a wrong block or offset shows as a
 * wrong number, while equal element addresses in two sequences prove that a block is still shared.
 */
#include "compare/BlockVector.h"

#include <QTest>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

using namespace ordel;

// Checked at compile time: the standard algorithms used below can then jump across blocks instead
// of stepping through them.
static_assert(std::random_access_iterator<BlockVector<int>::iterator>);
static_assert(std::random_access_iterator<BlockVector<int>::const_iterator>);

namespace {

/// 0, 1, 2, … as a sequence of `count` elements (a block holds 4096).
BlockVector<int> counting(int count) {
    BlockVector<int> values;
    values.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        values.push_back(i);
    return values;
}

// Reads through a const reference. The non-const index operator hands out a writable element and
// may copy a shared block, which would spoil the address comparisons.
const int& read(const BlockVector<int>& values, size_t index) { return values[index]; }

} // namespace

class TestBlockVector : public QObject {
    Q_OBJECT

private slots:
    void holdsItsElementsInOrder_data() {
        QTest::addColumn<int>("count");
        // Both sides of the first block edge, the empty and the single-element case, and three
        // full blocks plus one element.
        for (int count : {0, 1, 4095, 4096, 4097, 3 * 4096 + 1})
            QTest::addRow("%d", count) << count;
    }
    void holdsItsElementsInOrder() {
        QFETCH(int, count);
        const BlockVector<int> values = counting(count);
        QCOMPARE(values.size(), size_t(count));
        QCOMPARE(values.end() - values.begin(), count);
        std::vector<int> expected(static_cast<size_t>(count));
        std::iota(expected.begin(), expected.end(), 0);
        QVERIFY(std::equal(values.begin(), values.end(), expected.begin(), expected.end()));
        // Walking backwards starts by stepping down from end(), which for 4096 lies exactly on a
        // block edge.
        QVERIFY(std::equal(std::make_reverse_iterator(values.end()), std::make_reverse_iterator(values.begin()),
                           expected.rbegin(), expected.rend()));
        // An empty sequence has no last element to ask for.
        if (count > 0) {
            QCOMPARE(values.back(), count - 1);
            QCOMPARE(*std::lower_bound(values.begin(), values.end(), count / 2), count / 2);
        }
        const BlockVector<int> converted(expected);
        QVERIFY(std::equal(converted.begin(), converted.end(), expected.begin(), expected.end()));
    }

    void aWriteCopiesOnlyTheBlockItTouches() {
        // Three full blocks: 0 to 4095, 4096 to 8191 and 8192 to 12287. Index 5000 falls in the
        // second and 9000 in the third, so the first and third must stay shared after the write.
        BlockVector<int> values = counting(3 * 4096);
        const BlockVector<int> snapshot = values;
        QCOMPARE(&read(values, 0), &snapshot[0]);

        values[5000] = -1;
        QCOMPARE(values[5000], -1);
        QCOMPARE(snapshot[5000], 5000);
        QVERIFY(&read(values, 5000) != &snapshot[5000]);
        QCOMPARE(&read(values, 0), &snapshot[0]);
        QCOMPARE(&read(values, 9000), &snapshot[9000]);

        // The copied block is the writer's own now: a second write copies nothing more.
        const int* copied = &read(values, 5001);
        values[5001] = -2;
        QCOMPARE(&read(values, 5001), copied);
    }

    void writesThroughIteratorsLeaveCopiesAlone() {
        BlockVector<int> values = counting(5000);
        const BlockVector<int> snapshot = values;
        // The non-const iterator gives out writable references, so it too must detach each shared
        // block before the first write. The snapshot is then checked in both of its blocks.
        for (int& value : values)
            value = 7;
        QVERIFY(std::all_of(values.begin(), values.end(), [](int v) { return v == 7; }));
        QCOMPARE(snapshot[4999], 4999);
        QCOMPARE(snapshot[0], 0);
    }

    void aMovedFromSequenceIsEmptyAndTakesNewElements_data() {
        QTest::addColumn<bool>("byAssignment");
        QTest::addColumn<int>("count");
        for (const bool byAssignment : {false, true})
            for (int count : {0, 5000})
                QTest::addRow("%s, %d elements", byAssignment ? "assigned" : "constructed", count) << byAssignment << count;
    }
    void aMovedFromSequenceIsEmptyAndTakesNewElements() {
        QFETCH(bool, byAssignment);
        QFETCH(int, count);
        BlockVector<int> moved = counting(count);
        std::optional<BlockVector<int>> taker;
        if (byAssignment) {
            // The taker holds three elements first, so the assignment has to replace old content
            // and not merely fill an empty sequence.
            taker = counting(3);
            *taker = std::move(moved);
        } else {
            taker.emplace(std::move(moved));
        }
        QCOMPARE(taker->size(), size_t(count));
        // Reading a moved-from object is intended here: this type promises that it is empty and
        // usable again.
        QVERIFY(moved.empty());
        QCOMPARE(moved.end() - moved.begin(), 0);

        moved.push_back(-1);
        moved.push_back(-2);
        QCOMPARE(moved.size(), size_t(2));
        QCOMPARE(moved[0], -1);
        QCOMPARE(moved.back(), -2);
        // The appends above must not reach blocks that now belong to the taker.
        if (count > 0)
            QCOMPARE((*taker)[size_t(count) - 1], count - 1);
    }

    void appendingToACopyLeavesTheSharedLastBlock() {
        // The second block holds only 4096 to 4099 and is shared with the snapshot. Its free room
        // can't be used in place: appending copies that block first, while the full first block
        // stays shared.
        BlockVector<int> values = counting(4100);
        const BlockVector<int> snapshot = values;
        values.push_back(-1);
        values.emplace_back(-2);
        QCOMPARE(values.size(), size_t(4102));
        QCOMPARE(values.back(), -2);
        QCOMPARE(snapshot.size(), size_t(4100));
        QCOMPARE(snapshot.back(), 4099);
        QCOMPARE(&read(values, 0), &snapshot[0]);

        // Clearing gives up this sequence's hold on the blocks; the snapshot keeps them alive.
        values.clear();
        QVERIFY(values.empty());
        QCOMPARE(snapshot[4096], 4096);
    }
};

QTEST_GUILESS_MAIN(TestBlockVector)
#include "TestBlockVector.moc"
