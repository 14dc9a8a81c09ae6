// Row filter, action cycling, bulk actions, summary parts and the scope badge.
#include "TestMain.h"
#include "TestCompareFixtures.h"

#include "ModelFixtures.h"
#include "app/CompareFilter.h"
#include "app/CompareSummary.h"
#include "model/Texts.h"

#include <QTest>

using namespace ordel;
using namespace ordel::test;

namespace {

// Pins down how an entry's current action drives the code built on it: which filters show the
// entry, which action comes next in a given sync mode, and what the totals and scope labels say.
// Entries come from the entryOf fixture, which decides an original action. This helper then
// assigns the current action on top, so a test can make the two differ as if the user had changed
// the row. The tests build their own data and share no state, so they can run in any order.
ComparisonEntry decided(FileAction original, Sides sides, FileAction current) {
    ComparisonEntry entry = entryOf({QStringLiteral("x"), original, 0, 0, sides});
    entry.action = current;
    return entry;
}

// Joins each part as symbol, bar, text, so one list comparison covers content and order. A part
// without a symbol starts with the bar, as in "|1.5 MB". The help text is left out here and
// checked separately in summary().
QStringList texts(const std::vector<SummaryPart>& parts) {
    QStringList out;
    for (const SummaryPart& part : parts)
        out << part.symbol + QLatin1Char('|') + part.text;
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself but fills
// the table that the slot of the same name without the suffix reads with QFETCH, once per row.
class TestCompareActions : public QObject {
    Q_OBJECT
private slots:
    void filterLooksAtTheCurrentAction() {
        const ComparisonEntry changedToCopy = decided(FileAction::identical, Sides::both, FileAction::copyToTarget);
        const ComparisonEntry changedToSkip = decided(FileAction::copyToTarget, Sides::source, FileAction::skip);
        QVERIFY(CompareFilter::only(FileAction::copyToTarget).matches(changedToCopy));
        QVERIFY(!CompareFilter::only(FileAction::copyToTarget).matches(changedToSkip));
        // An entry set to skip is no difference, even though it was first decided as a copy. A
        // case conflict is one, although it copies nothing.
        QVERIFY(!CompareFilter::differences().matches(changedToSkip));
        QVERIFY(CompareFilter::differences().matches(decided(FileAction::caseConflict, Sides::both, FileAction::caseConflict)));
        QVERIFY(CompareFilter::all().matches(changedToSkip));
        QCOMPARE(compareFilterChoices().size(), size_t(7));
    }

    // Each walk begins with the original action and ends by returning to it, so a row proves both
    // the order and that the cycle closes. The one-way rows never offer copyToSource, and a case
    // conflict offers no copy at all although both sides exist.
    void cycling_data() {
        QTest::addColumn<FileAction>("original");
        QTest::addColumn<Sides>("sides");
        QTest::addColumn<SyncMode>("mode");
        QTest::addColumn<QList<FileAction>>("walk");
        using A = FileAction;
        QTest::newRow("one-way, source only") << A::copyToTarget << Sides::source << SyncMode::mirror
                                              << QList<A>{A::copyToTarget, A::identical, A::skip, A::copyToTarget};
        QTest::newRow("case conflict") << A::caseConflict << Sides::both << SyncMode::twoWay
                                       << QList<A>{A::caseConflict, A::skip, A::caseConflict};
        QTest::newRow("two-way conflict") << A::conflict << Sides::both << SyncMode::twoWay
            << QList<A>{A::conflict, A::copyToTarget, A::copyToSource, A::identical, A::skip, A::conflict};
        QTest::newRow("mirror deletion") << A::deleteFromTarget << Sides::target << SyncMode::mirror
                                         << QList<A>{A::deleteFromTarget, A::identical, A::skip, A::deleteFromTarget};
    }
    void cycling() {
        QFETCH(FileAction, original);
        QFETCH(Sides, sides);
        QFETCH(SyncMode, mode);
        QFETCH(QList<FileAction>, walk);
        ComparisonEntry entry = entryOf({QStringLiteral("x"), original, 0, 0, sides});
        // Starts at 1 because walk[0] is the action entryOf has already decided. Every result is
        // stored back into the entry, so each step continues from the one before.
        for (qsizetype i = 1; i < walk.size(); ++i) {
            entry.action = nextAction(entry, mode);
            QCOMPARE(entry.action, walk[i]);
        }
    }

    // Mirror mode has no copyToSource, so the current action has no position in the cycle to
    // advance from. The result is then skip, not the original copyToTarget.
    void actionOutsideTheAllowedListGoesToSkip() {
        QCOMPARE(nextAction(decided(FileAction::copyToTarget, Sides::source, FileAction::copyToSource), SyncMode::mirror),
                 FileAction::skip);
    }

    void bulkOffers() {
        QCOMPARE(bulkActions(SyncMode::mirror).size(), size_t(3));
        QCOMPARE(bulkActions(SyncMode::update).size(), size_t(3));
        // The extra parentheses keep the commas of the brace list inside a single macro argument.
        // Two-way mode has four offers because copyToSource joins the three actions of a one-way
        // mode.
        QCOMPARE(bulkActions(SyncMode::twoWay),
                 (std::vector<FileAction>{FileAction::copyToTarget, FileAction::copyToSource, FileAction::identical, FileAction::skip}));
        QCOMPARE(actionDisplayName(FileAction::caseConflict), localized("compare.action.caseConflict"));
        // The check above would also hold if both sides gave back the bare key, so this one
        // demands a real text.
        QVERIFY(actionDisplayName(FileAction::caseConflict) != QStringLiteral("compare.action.caseConflict"));
    }

    void summary_data() {
        QTest::addColumn<ComparisonSummary>("summary");
        QTest::addColumn<SyncMode>("mode");
        QTest::addColumn<QStringList>("expected");
        ComparisonSummary mirror;
        mirror.toCopy = 3;
        mirror.identical = 10;
        QTest::newRow("mirror copies and identical") << mirror << SyncMode::mirror
            << QStringList{"arrow.right.circle.fill|3 to copy", "checkmark.circle.fill|10 identical"};
        ComparisonSummary twoWay;
        // With both counts at 2, only the "to source" part is expected and no "to copy" part. The
        // identical part appears even when its count is 0.
        twoWay.toSource = 2;
        twoWay.toCopy = 2;
        QTest::newRow("two-way copies back") << twoWay << SyncMode::twoWay
            << QStringList{"arrow.left.circle.fill|2 to source", "checkmark.circle.fill|0 identical"};
        ComparisonSummary full;
        // Covers singular and plural wording, decimal units (1500000 bytes read as 1.5 MB) and the
        // skipped count, which yields no part even at 9.
        full.conflicts = 1;
        full.caseConflicts = 2;
        full.bytesToTransfer = 1500000;
        full.skipped = 9;
        QTest::newRow("conflicts, case conflicts and bytes") << full << SyncMode::update
            << QStringList{"checkmark.circle.fill|0 identical", "exclamationmark.circle.fill|1 conflict",
                           "textformat.size|2 case conflicts", "|1.5 MB"};
    }
    void summary() {
        QFETCH(ComparisonSummary, summary);
        QFETCH(SyncMode, mode);
        QFETCH(QStringList, expected);
        const std::vector<SummaryPart> parts = summaryParts(summary, mode);
        QCOMPARE(texts(parts), expected);
        // Compares two booleans, so it works both ways: a part with an exclamation mark symbol
        // must have help, and any other part must have none. The case conflict part therefore has
        // no help.
        for (const SummaryPart& part : parts)
            QCOMPARE(part.help.isEmpty(), !part.symbol.startsWith(QLatin1String("exclamationmark")));
    }

    // Case conflicts and identical files leave nothing to sync, whatever their number, while a
    // single ordinary conflict is enough.
    void syncNeedsSomethingToDo() {
        ComparisonSummary summary;
        summary.caseConflicts = 4;
        summary.identical = 3;
        QVERIFY(!hasActions(summary));
        summary.conflicts = 1;
        QVERIFY(hasActions(summary));
    }

    void scope() {
        SyncJob job;
        job.pairs = {pairOf(localEndpoint("/data/photos"), localEndpoint("/backup/photos"))};
        // Copied by value, so the id stays usable after the append below, which may move the pairs
        // in memory.
        const QUuid first = job.pairs[0].id;
        QCOMPARE(scopeParts(job, first, QString()), QStringList());
        QCOMPARE(scopeParts(job, first, QStringLiteral("2024")), QStringList{QStringLiteral("Folder: 2024")});
        // With one pair the pair name would say nothing new and is left out. From the second pair
        // on it is added, ahead of the folder.
        job.pairs << pairOf(localEndpoint("/a/b"), localEndpoint("/c/d"));
        QCOMPARE(scopeParts(job, first, QStringLiteral("2024")),
                 (QStringList{QStringLiteral("Pair: ") + pairLabel(job.pairs[0]).joined(), QStringLiteral("Folder: 2024")}));
        QCOMPARE(pairLabel(job.pairs[0]).joined(), QStringLiteral("data/photos \u2192 backup/photos"));
        // Without a pair id there is no scope to show, even though the job now has two pairs.
        QCOMPARE(scopeParts(job, std::nullopt, QString()), QStringList());
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included after
// it, or linking fails.
ORDEL_GUILESS_TEST_MAIN(TestCompareActions)
#include "TestCompareActions.moc"
