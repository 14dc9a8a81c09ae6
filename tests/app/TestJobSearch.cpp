/*
 * Checks the search in job names at three levels. NameSearch decides whether one name contains the
 * query, ignoring letter case and accents; trimBlanksAndTabs strips the ends of the typed text;
 * filteredJobs applies the search to a list and keeps its order. An empty query matches
 * everything, so a search of blanks hides no job.
 */
#include "TestMain.h"
#include "app/JobSearch.h"

#include "model/SyncJob.h"

#include <QTest>

using namespace ordel;

namespace {

SyncJob named(const QString& name) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = name;
    return job;
}

// Reduces jobs to their names, so one comparison covers number, content and order.
QStringList names(const QList<SyncJob>& jobs) {
    QStringList result;
    for (const SyncJob& job : jobs)
        result << job.name;
    return result;
}

} // namespace

class TestJobSearch : public QObject {
    Q_OBJECT

private slots:
    void nameMatches_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("letter case") << "photo" << "Photos NAS" << true;
        QTest::newRow("accent in the name") << "resume" << "Résumé backup" << true;
        QTest::newRow("accent in the query") << "élan" << "Elan" << true;
        // The query writes its first é as e plus a combining accent and its second as one
        // character, while the name uses single capitals. Both must compare like "ete".
        QTest::newRow("decomposed accent") << QString::fromUtf8("e\xCC\x81t\xC3\xA9") << QString::fromUtf8("\xC3\x89T\xC3\x89") << true;
        QTest::newRow("inside a word") << "ack" << "Backup" << true;
        QTest::newRow("different letters") << "photos" << "Music" << false;
        QTest::newRow("empty name never matches a query") << "a" << "" << false;
        QTest::newRow("empty query matches all") << "" << "anything" << true;
        // A blank within the query has to be found like a letter.
        QTest::newRow("inner blank matters") << "a b" << "ab" << false;
    }
    void nameMatches() {
        QFETCH(QString, query);
        QFETCH(QString, name);
        QFETCH(bool, matches);
        // The locale is handed in, so the result does not depend on the system's setting.
        QCOMPARE(NameSearch(query, "en_US").matches(name), matches);
    }

    void trimming_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("blanks and tabs") << " \tphotos \t" << "photos";
        QTest::newRow("only blanks") << "   " << "";
        // Line feeds are kept, which rules out QString::trimmed(), as that would remove them.
        QTest::newRow("line breaks stay") << "\nphotos\n" << "\nphotos\n";
    }
    void trimming() {
        QFETCH(QString, search);
        QFETCH(QString, trimmed);
        QCOMPARE(trimBlanksAndTabs(search), trimmed);
    }

    void filtersStoredNamesOnlyInStoredOrder() {
        SyncJob unnamed = named(QString()); // shown as "New Job", which is not searched
        SyncJob withNotes = named(QStringLiteral("Music"));
        // Notes and group both contain the query used below, but the name does not, so this job
        // must not be found.
        withNotes.notes = QStringLiteral("photos of the band");
        withNotes.group = QStringLiteral("Photos");
        const QList<SyncJob> jobs{named(QStringLiteral("Photos B")), unnamed, withNotes, named(QStringLiteral("photos A"))};

        // The blanks are trimmed and the case is ignored. "Photos B" stays ahead of "photos A"
        // because nothing is sorted.
        QCOMPARE(names(filteredJobs(jobs, QStringLiteral("  PHOTOS "), "en_US")), (QStringList{"Photos B", "photos A"}));
        QCOMPARE(filteredJobs(jobs, QStringLiteral("new"), "en_US").size(), 0);
        // The search is empty after trimming, so all four jobs remain, the unnamed one included.
        QCOMPARE(filteredJobs(jobs, QStringLiteral(" \t "), "en_US").size(), jobs.size());
    }
};

ORDEL_GUILESS_TEST_MAIN(TestJobSearch)
#include "TestJobSearch.moc"
