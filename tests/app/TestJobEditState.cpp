/*
 * Checks which edits make a job differ from the one its edit state started with, and the rules
 * that derive hosts, thread counts, trash notes and filter counts from a job. Small builders make
 * the sample jobs, and each slot ending in _data fills the table that the slot of the same name
 * fetches by column name. The edit tests take a copy of the state's job, change it and hand it
 * back through setJob before asking the state. The remaining tests pass jobs or pairs straight to
 * free functions and need no state.
 */
#include "ModelFixtures.h"
#include "TestMain.h"
#include "app/JobEditRules.h"
#include "app/JobEditState.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace ordel;
using ordel::test::pairOf;

// Both types pass through the test tables as QVariant values. The macro specialises a Qt template,
// so it stands at global scope with qualified names.
Q_DECLARE_METATYPE(std::function<void(ordel::SyncJob&)>)
Q_DECLARE_METATYPE(ordel::SyncJob)

namespace {

using Edit = std::function<void(SyncJob&)>;

// The type keeps its default, and the rows that expect the host "local" rely on that.
Endpoint localSide(const QString& path) {
    Endpoint side;
    side.id = QUuid::createUuid();
    side.path = path;
    return side;
}

// Without a port the field stays empty instead of becoming 22, so the host tests can tell a
// default port from a written one.
Endpoint sftpSide(const QString& host, std::optional<qint64> port = std::nullopt) {
    Endpoint side;
    side.id = QUuid::createUuid();
    side.type = EndpointType::sftp;
    side.sftpHost = host;
    side.sftpPort = port;
    side.path = QStringLiteral("/data");
    return side;
}

// The base of nearly every test here: two enabled local pairs and no notes. It has two excludes
// and two pairs because the reordering rows swap items 0 and 1.
SyncJob twoPairJob() {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = QStringLiteral("Photos");
    job.globalFilters.excludes = {QStringLiteral("*.tmp"), QStringLiteral(".DS_Store")};
    job.pairs = {pairOf(localSide(QStringLiteral("/a")), localSide(QStringLiteral("/b"))),
                 pairOf(localSide(QStringLiteral("/c")), localSide(QStringLiteral("/d")))};
    return job;
}

} // namespace

class TestJobEditState : public QObject {
    Q_OBJECT

private slots:
    void newStateIsClean() {
        JobEditState state(twoPairJob());
        QVERIFY(!state.isDirty());
    }

    void dirtyRules_data() {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("dirty");
        // Names are compared as typed, without trimming, so a trailing blank is a change.
        QTest::newRow("a blank added to the name") << Edit([](SyncJob& j) { j.name += u' '; }) << true;
        // The name goes from "Photos" to "Photosx" and back within one edit. Equal content must be
        // clean, whatever happened on the way.
        QTest::newRow("name typed then deleted") << Edit([](SyncJob& j) { j.name += u'x'; j.name.chop(1); }) << false;
        // The base job has no notes at all, and the edit gives it notes that are present but
        // empty. The two states must not be treated as equal.
        QTest::newRow("notes emptied to none vs empty text")
            << Edit([](SyncJob& j) { j.notes = QString(); }) << true;
        QTest::newRow("group set") << Edit([](SyncJob& j) { j.group = QStringLiteral("Work"); }) << true;
        QTest::newRow("mode") << Edit([](SyncJob& j) { j.syncMode = SyncMode::twoWay; }) << true;
        QTest::newRow("comparison") << Edit([](SyncJob& j) { j.comparison = ComparisonMethod::contentHash; }) << true;
        // The order of patterns is part of the value: the same two excludes in the other order are
        // a change.
        QTest::newRow("patterns reordered")
            << Edit([](SyncJob& j) { j.globalFilters.excludes.swapItemsAt(0, 1); }) << true;
        QTest::newRow("empty pattern appended")
            << Edit([](SyncJob& j) { j.globalFilters.excludes.append(QString()); }) << true;
        QTest::newRow("pairs swapped") << Edit([](SyncJob& j) { j.pairs.swapItemsAt(0, 1); }) << true;
        // This row stays clean only if swappedPair undoes itself completely. A field that it
        // dropped or renewed, and that the comparison looks at, would turn the job dirty.
        QTest::newRow("pair swapped twice")
            << Edit([](SyncJob& j) { j.pairs[0] = swappedPair(swappedPair(j.pairs[0])); }) << false;
        // The new pair brings fresh ids, but it is gone before the job reaches setJob, so they
        // leave no trace.
        QTest::newRow("pair added then deleted")
            << Edit([](SyncJob& j) { j.pairs.append(makeNewPair()); j.pairs.removeLast(); }) << false;
        QTest::newRow("pair switched off") << Edit([](SyncJob& j) { j.pairs[1].enabled = false; }) << true;
        // An absent filter set differs from a present one with three empty lists, although neither
        // holds a pattern.
        QTest::newRow("no pair filters vs three empty lists")
            << Edit([](SyncJob& j) { j.pairs[0].pairFilters = FilterSet{}; }) << true;
        QTest::newRow("mount origin only")
            << Edit([](SyncJob& j) { j.pairs[0].source.mountOrigin = MountOrigin{"nas", "share", "/a"}; }) << true;
        QTest::newRow("thread count") << Edit([](SyncJob& j) { j.options.hostThreads.insert("local", 4); }) << true;
        // The record of the last run is left out of the comparison: a new date here, or a new
        // result in the next row, must not make the job dirty.
        QTest::newRow("last run") << Edit([](SyncJob& j) { j.lastRun = QDateTime::currentDateTimeUtc(); }) << false;
        QTest::newRow("last result") << Edit([](SyncJob& j) { j.lastResult = SyncResult{}; }) << false;
        QTest::newRow("composed and decomposed name")
            << Edit([](SyncJob& j) { j.name = QString::fromUtf8("Caf\u00e9").normalized(QString::NormalizationForm_D); })
            << true;
    }

    void dirtyRules() {
        QFETCH(Edit, edit);
        QFETCH(bool, dirty);
        JobEditState state(twoPairJob());
        // The edit works on a copy, so the state sees nothing of it until setJob.
        SyncJob job = state.job();
        edit(job);
        state.setJob(job);
        QCOMPARE(state.isDirty(), dirty);
    }

    void equalAssignmentNotifiesNobody() {
        JobEditState state(twoPairJob());
        // The spy is connected before the first assignment, so the count of 0 covers it. The later
        // change of name must then raise the count to 1, which also proves that the spy is
        // listening.
        QSignalSpy changed(&state, &JobEditState::jobChanged);
        state.setJob(state.job());
        QCOMPARE(changed.count(), 0);
        SyncJob job = state.job();
        job.name = QStringLiteral("Other");
        state.setJob(job);
        QCOMPARE(changed.count(), 1);
    }

    void concurrencyHosts_data() {
        QTest::addColumn<SyncJob>("job");
        QTest::addColumn<QStringList>("hosts");
        SyncJob local = twoPairJob();
        QTest::newRow("all local") << local << QStringList{"local"};
        SyncJob none = twoPairJob();
        // With every pair switched off not even "local" is left, so hosts come from enabled pairs
        // only.
        for (FolderPair& pair : none.pairs)
            pair.enabled = false;
        QTest::newRow("no enabled pair") << none << QStringList{};
        SyncJob sftp = twoPairJob();
        // The first target names no port and the second names 22; both must fall together as
        // "nas.lan:22". The third pair has port 2222 and forms a host of its own.
        sftp.pairs[0].target = sftpSide("nas.lan");
        sftp.pairs[1].target = sftpSide("nas.lan", 22);
        sftp.pairs.append(pairOf(localSide("/e"), sftpSide("nas.lan", 2222)));
        QTest::newRow("same server, two ports") << sftp << QStringList{"local", "nas.lan:22", "nas.lan:2222"};
    }

    void concurrencyHosts() {
        QFETCH(SyncJob, job);
        QFETCH(QStringList, hosts);
        // The qualifier is required: inside the class the plain name finds this slot, which hides
        // the free function.
        QCOMPARE(ordel::concurrencyHosts(job), hosts);
    }

    void threadCountsAndSftpHosts() {
        SyncJob job = twoPairJob();
        job.pairs[1].source = sftpSide("nas.lan", 2222);
        // Without an entry in hostThreads the count is 10; the entry inserted next replaces it
        // with 5.
        QCOMPARE(hostThreadCount(job, "local"), qint64(10));
        job.options.hostThreads.insert("local", 5);
        QCOMPARE(hostThreadCount(job, "local"), qint64(5));
        QVERIFY(!sftpEndpointForHost(job, "local"));
        // The key has the same host and port form that concurrencyHosts returns, and it leads back
        // to the very side it came from.
        QCOMPARE(sftpEndpointForHost(job, "nas.lan:2222")->id, job.pairs[1].source.id);
        // A switched off pair no longer answers for its host, although its endpoint is still in
        // the job.
        job.pairs[1].enabled = false;
        QVERIFY(!sftpEndpointForHost(job, "nas.lan:2222"));
    }

    void trashNote_data() {
        QTest::addColumn<SyncJob>("job");
        QTest::addColumn<bool>("onNetwork");
        QTest::addColumn<bool>("note");
        SyncJob local = twoPairJob();
        local.options.deletePolicy = DeletePolicy::trash;
        QTest::newRow("trash, local disks") << local << false << false;
        QTest::newRow("trash, network share") << local << true << true;
        // Copied from the local job after its policy was set, so it deletes to the trash as well.
        SyncJob sftpOff = local;
        sftpOff.pairs[1].target = sftpSide("nas.lan");
        sftpOff.pairs[1].enabled = false;
        // Unlike concurrencyHosts, this rule also looks at disabled pairs: the sftp side alone
        // brings the note, with no network share involved.
        QTest::newRow("trash, disabled sftp pair") << sftpOff << false << true;
        SyncJob permanent = sftpOff;
        permanent.options.deletePolicy = DeletePolicy::permanent;
        // Both grounds for a note are present, an sftp side and a network share, yet the permanent
        // policy outweighs them.
        QTest::newRow("permanent never") << permanent << true << false;
    }

    void trashNote() {
        QFETCH(SyncJob, job);
        QFETCH(bool, onNetwork);
        QFETCH(bool, note);
        // The callback replaces the volume lookup and gives the same answer for every path. It
        // returns an optional because a real lookup may not know yet.
        QCOMPARE(needsTrashNote(job, [&](const QString&) { return std::optional<bool>(onNetwork); }), note);
    }

    void newPairsAndSwaps() {
        const FolderPair a = makeNewPair();
        const FolderPair b = makeNewPair();
        // A set drops duplicates, so a size of 6 proves that two new pairs share no id, neither
        // between pairs nor between their sides.
        const QSet<QUuid> ids{a.id, a.source.id, a.target.id, b.id, b.source.id, b.target.id};
        QCOMPARE(ids.size(), 6);
        QVERIFY(a.enabled && !a.pairFilters && a.source.type == EndpointType::local && a.source.path.isEmpty());
        // The pair is disabled and has filters, both unlike a new pair, so a swap that reset
        // either of them would be noticed.
        FolderPair off = pairOf(localSide("/x"), sftpSide("h"), false);
        off.pairFilters = FilterSet{{"a"}, {}, {}};
        const FolderPair swapped = swappedPair(off);
        QCOMPARE(swapped.source, off.target);
        QCOMPARE(swapped.target, off.source);
        QVERIFY(!swapped.enabled);
        QCOMPARE(swapped.pairFilters, off.pairFilters);
    }

    void filterCounts() {
        FolderPair pair = makeNewPair();
        QCOMPARE(pairFilterCount(pair), 0);
        // Patterns that are empty texts do not count, even when their lists have entries.
        pair.pairFilters = FilterSet{{QString()}, {QString()}, {}};
        QCOMPARE(pairFilterCount(pair), 0);
        // A single blank is a pattern, so the sum is 1 + 1 + 0 = 2.
        pair.pairFilters = FilterSet{{QStringLiteral("a")}, {QStringLiteral(" ")}, {}};
        QCOMPARE(pairFilterCount(pair), 2);
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included at
// the end, after the class.
ORDEL_GUILESS_TEST_MAIN(TestJobEditState)
#include "TestJobEditState.moc"
