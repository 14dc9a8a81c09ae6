/*
 * Checks how the last result of a job becomes what the user sees: a symbol with tone and tooltip,
 * a place in the attention list, a reason text and a card border. The result is optional
 * throughout, and its absence means that the job has no outcome yet. Several rows combine
 * conditions to fix which one wins: a cancelled run outranks its errors in symbol and reason, and
 * errors outrank hovering for the border. The remaining tests cover card texts, endpoint symbols
 * and percentages.
 */
#include "TestMain.h"
#include "app/JobOutcome.h"

#include "app/RelativeText.h"

#include <QTest>

using namespace ordel;

namespace {

// The errors are empty objects, since only their number matters here. The cancelled flag has three
// states, and an absent one must behave like false.
SyncResult resultWith(int errors, std::optional<bool> cancelled, qint64 copied = 0) {
    SyncResult result;
    for (int i = 0; i < errors; ++i)
        result.errors.push_back(SyncError{});
    result.cancelled = cancelled;
    result.filesCopied = copied;
    return result;
}

// Leaves lastRun unset, so a test that needs a date has to add it.
SyncJob job(const QString& name, std::optional<SyncResult> result = std::nullopt) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = name;
    job.lastResult = std::move(result);
    return job;
}

Endpoint endpoint(EndpointType type) {
    Endpoint endpoint;
    endpoint.type = type;
    return endpoint;
}

} // namespace

using OptionalResult = std::optional<SyncResult>;
// The whole optional is a column type, so a row can hold "no result" as something other than an
// empty SyncResult.
Q_DECLARE_METATYPE(OptionalResult)

class TestJobOutcome : public QObject {
    Q_OBJECT

private slots:
    void outcome_data() {
        QTest::addColumn<OptionalResult>("result");
        QTest::addColumn<QString>("symbol");
        // The tone travels as an int and is cast back in outcome(), so the enum needs no column
        // type of its own.
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("tooltipKey");
        QTest::newRow("never run") << OptionalResult() << "minus.circle" << int(SymbolTone::tertiary) << "job.list.never.run";
        // Cancelling is tested before the errors: with two errors the job still gets the stop
        // symbol.
        QTest::newRow("cancelled with errors") << OptionalResult(resultWith(2, true)) << "stop.circle.fill"
                                               << int(SymbolTone::secondary) << "dashboard.reason.cancelled";
        QTest::newRow("one error") << OptionalResult(resultWith(1, false)) << "exclamationmark.triangle.fill"
                                   << int(SymbolTone::orange) << "report.errors";
        QTest::newRow("nothing copied, cancelled absent") << OptionalResult(resultWith(0, std::nullopt))
                                                          << "checkmark.circle.fill" << int(SymbolTone::green) << "status.completed";
        QTest::newRow("counters do not matter") << OptionalResult(resultWith(0, false, 5000)) << "checkmark.circle.fill"
                                                << int(SymbolTone::green) << "status.completed";
    }
    void outcome() {
        QFETCH(OptionalResult, result);
        QFETCH(QString, symbol);
        QFETCH(int, tone);
        QFETCH(QString, tooltipKey);
        // The extra parentheses keep the preprocessor from splitting the braced value at its
        // commas.
        QCOMPARE(jobOutcome(result), (OutcomeSymbol{symbol, SymbolTone(tone), tooltipKey}));
    }

    void attentionListKeepsStoredOrder() {
        // Of the four jobs the second and the fourth remain. A clean result and a missing one both
        // keep a job off the list.
        const QList<SyncJob> jobs{job("clean", resultWith(0, false)), job("errors", resultWith(3, std::nullopt)),
                                  job("never"), job("cancelled", resultWith(1, true))};
        const QList<SyncJob> attention = attentionJobs(jobs);
        QCOMPARE(attention.size(), 2);
        QCOMPARE(attention[0].name, QStringLiteral("errors"));
        QCOMPARE(attention[1].name, QStringLiteral("cancelled"));
        QVERIFY(attentionJobs({job("a"), job("b", resultWith(0, false))}).isEmpty());
    }

    void reasonTexts_data() {
        QTest::addColumn<OptionalResult>("result");
        QTest::addColumn<bool>("hasRun");
        QTest::addColumn<QString>("expected");
        QTest::newRow("errors") << OptionalResult(resultWith(3, std::nullopt)) << true << "3 errors · yesterday";
        // The number of errors is dropped once the run was cancelled.
        QTest::newRow("cancelled with errors") << OptionalResult(resultWith(2, true)) << true << "Cancelled · yesterday";
        // Without a run date the separator stays, with nothing behind it.
        QTest::newRow("no run date") << OptionalResult(resultWith(1, false)) << false << "1 error · ";
        // Without a result there is no reason to name, so the separator goes too.
        QTest::newRow("no result: the date alone") << OptionalResult() << true << "yesterday";
    }
    void reasonTexts() {
        QFETCH(OptionalResult, result);
        QFETCH(bool, hasRun);
        QFETCH(QString, expected);
        // A fixed noon in UTC is passed in as the present, so one day earlier is "yesterday"
        // whenever the test runs.
        const QDateTime now(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC);
        SyncJob shown = job("j", result);
        if (hasRun)
            shown.lastRun = now.addDays(-1);
        // The wording of dates depends on the locale. The row is skipped under another one instead
        // of failing.
        if (formattingLocale() != "en_US")
            QSKIP("the dates are checked in US English");
        QCOMPARE(attentionReasonText(shown, now), expected);
    }

    void cardTexts() {
        SyncJob shown = job(QString());
        QCOMPARE(jobCardSubtitle(shown), QStringLiteral("Mirror · 0 pairs"));
        shown.syncMode = SyncMode::twoWay;
        // The five pairs are default ones, because the subtitle needs only their number.
        shown.pairs.resize(5);
        QCOMPARE(jobCardSubtitle(shown), QStringLiteral("Two-way · 5 pairs"));
        // The job has no name and no notes, so the tooltip falls back to the title of an unnamed
        // job.
        QCOMPARE(jobCardTooltip(shown), QStringLiteral("New Job"));
        shown.notes = QString();
        QCOMPARE(jobCardTooltip(shown), QString()); // notes present but empty win over the name
        // The number is grouped by thousands, which turns 1234 into "1,234".
        QCOMPARE(countHelpText(QStringLiteral("report.files.copied"), 1234), QStringLiteral("Copied: 1,234"));
    }

    void borders_data() {
        QTest::addColumn<OptionalResult>("result");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<int>("border");
        QTest::newRow("errors win over hovering") << OptionalResult(resultWith(1, false)) << true << int(CardBorder::warning);
        // Cancelling alone gives no warning border, although it does change the symbol.
        QTest::newRow("cancelled without errors") << OptionalResult(resultWith(0, true)) << false << int(CardBorder::plain);
        QTest::newRow("hover") << OptionalResult() << true << int(CardBorder::hover);
        QTest::newRow("plain") << OptionalResult() << false << int(CardBorder::plain);
    }
    void borders() {
        QFETCH(OptionalResult, result);
        QFETCH(bool, hovering);
        QFETCH(int, border);
        // Compared as ints, so a failure prints both values.
        QCOMPARE(int(cardBorder(job("j", result), hovering)), border);
    }

    void endpointSymbols() {
        // Only the type of these endpoints is set, so the symbol has to follow from the type and
        // the flag alone.
        QCOMPARE(endpointSymbol(endpoint(EndpointType::sftp), true), QStringLiteral("server.rack"));
        QCOMPARE(endpointSymbol(endpoint(EndpointType::rclone), true), QStringLiteral("cloud"));
        QCOMPARE(endpointSymbol(endpoint(EndpointType::smb), true), QStringLiteral("externaldrive.connected.to.line.below"));
        QCOMPARE(endpointSymbol(endpoint(EndpointType::local), false), QStringLiteral("internaldrive"));
    }

    void percentages_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        // 0.999 is 99.9 percent and is cut to 99, not rounded, so "100 %" cannot appear before the
        // work is done.
        QTest::newRow("cut toward zero") << 0.999 << "99 %";
        QTest::newRow("start") << 0.0 << "0 %";
        QTest::newRow("done") << 1.0 << "100 %";
        // Converting a NaN to an integer is undefined in C++, so it has to be caught before the
        // conversion.
        QTest::newRow("not a number") << std::nan("") << "0 %";
    }
    void percentages() {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        QCOMPARE(percentText(fraction), text);
    }
};

ORDEL_GUILESS_TEST_MAIN(TestJobOutcome)
#include "TestJobOutcome.moc"
