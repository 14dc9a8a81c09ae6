// The configuration and the job list of the application state, against the real file.

#include "TestMain.h"
#include "AppStateFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

// Each test makes a fixture with a configuration folder of its own, so the tests share only the
// HOME. The usual course is to load, change the state, call settle() and then read the file back
// with stored(). This checks a change twice, in memory and on disk, as the state changes at once
// while the save is queued. Signal spies are made after the preparation, so that they count only
// the step under test.
class TestAppStateConfig : public QObject {
    Q_OBJECT

    TestHome home_;

    static QList<QUuid> idsOf(const QList<SyncJob>& jobs) {
        QList<QUuid> ids;
        for (const SyncJob& job : jobs)
            ids << job.id;
        return ids;
    }

    /// A loaded state holding jobs named by the letters of `names`, in that order.
    static void addJobs(AppStateFixture& fixture, const QString& names) {
        // The fixture has to be loaded already, since a job added before the first load is
        // dropped. There must be no unsaved edit either, as that would park the new job.
        for (const QChar name : names) {
            SyncJob job = makeDefaultJob();
            job.name = name;
            fixture.state->addJob(job);
        }
    }

    // With one-letter names the result shows the order at a glance: jobs A, X and B give "AXB".
    static QString namesOf(const QList<SyncJob>& jobs) {
        QString names;
        for (const SyncJob& job : jobs)
            names += job.name;
        return names;
    }

    /// Runs one row of a test function in a child process of this test as the unprivileged user
    /// "nobody", for whom permissions hold (root passes them all); its failures, if any.
    static QString runRowUnprivileged(const char* function, const char* row) {
        QProcess child;
        // The failure text is read from standard output alone, so standard error is merged into
        // it.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Qt Test takes "function:row" as an argument and runs just that data row.
        child.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                QCoreApplication::applicationFilePath(),
                                                QStringLiteral("%1:%2").arg(function, row)});
        if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return QString::fromUtf8(child.readAll());
        return {};
    }

    /// Fills the file system holding `folder` until a write fails.
    static bool fill(const QString& folder) {
        // Returns true at the first write that fails, and false if the file cannot be opened or if
        // all 1024 blocks fit. Those come to 4 MiB, far more than the 64 KiB file system the test
        // mounts, which 16 blocks already fill. The filler stays behind; the test removes it to
        // make room again.
        QFile filler(folder + "/filler");
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        for (int written = 0; written < 1024; ++written)
            if (filler.write(block) != block.size() || !filler.flush())
                return true;
        return false;
    }

private slots:
    // The expected reasons come from strerror(), so they follow the wording and language of the
    // system the test runs on.
    void failedSaveIsReportedAndTheNextChangeTriesAgain_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << "read-only" << QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("full file system") << "full" << QString::fromLocal8Bit(std::strerror(ENOSPC));
    }

    void failedSaveIsReportedAndTheNextChangeTriesAgain() {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        // Permission bits do not stop root, so the row is handed to a child process. The child has
        // another user id, passes over this branch and runs the rest of the test itself.
        if (cause == "read-only" && ::geteuid() == 0) {
            const QString failures = runRowUnprivileged("failedSaveIsReportedAndTheNextChangeTriesAgain", "read-only folder");
            QVERIFY2(failures.isEmpty(), qPrintable(failures));
            return;
        }
        if (cause == "full" && ::geteuid() != 0)
            QSKIP("a small file system of its own is mounted by root only");
        AppStateFixture fixture(home_);
        const QString folder = fixture.configService->configDir();
        bool mounted = false;
        // The guard also runs when a failed check returns early. It is declared after the fixture
        // and so unmounts before the fixture is destroyed.
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                QProcess::execute("umount", {folder});
        });
        // The mount has to come before the configuration is written: a file written earlier would
        // be hidden beneath it.
        if (cause == "full") {
            // A small file system of its own in place of the configuration folder.
            QVERIFY(QDir().mkpath(folder));
            mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", folder}) == 0;
            QVERIFY(mounted);
        }
        fixture.writeConfig(OrdelConfig());
        QVERIFY(fixture.load());
        // Taken while saving still works, to show later that the failed save left the file as it
        // was.
        const QByteArray before = readFile(fixture.configFile());
        // Mode 0500 still lets the folder be listed and its files read, but nothing new can be
        // created in it. The comparison with `before` can therefore still read the file.
        if (cause == "read-only")
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
        else
            QVERIFY(fill(folder));

        // Watched only from here on, so the count below belongs to the one failed save.
        QSignalSpy reported(fixture.state.get(), &AppState::configSaveErrorChanged);
        const SyncJob first = makeDefaultJob();
        fixture.state->addJob(first);
        QVERIFY(fixture.settle());
        QCOMPARE(reported.count(), 1);
        QVERIFY2(fixture.state->configSaveError().value_or(QString()).contains(reason),
                 qPrintable(fixture.state->configSaveError().value_or("no error")));
        QCOMPARE(readFile(fixture.configFile()), before);
        QCOMPARE(fixture.state->config().jobs.size(), 1); // kept for the next save

        // The cause is removed, but nothing is saved yet: it takes another change to start the
        // next attempt.
        if (cause == "read-only")
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        else
            QVERIFY(QFile::remove(folder + "/filler"));
        const SyncJob second = makeDefaultJob();
        fixture.state->addJob(second);
        QVERIFY(fixture.settle());
        QVERIFY(!fixture.state->configSaveError());
        // The second save writes the whole configuration, so the first job, kept in memory since
        // the failure, reaches the file along with the second one.
        QCOMPARE(idsOf(fixture.stored().jobs), (QList<QUuid>{first.id, second.id}));
    }

    void missingFileGivesTheDefaultsAndSaving() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        QVERIFY(!fixture.state->configLoadError());
        QVERIFY(fixture.state->config().jobs.isEmpty());
        // Checked with no change made and no settle() before it: the load itself has to leave a
        // file behind.
        QVERIFY(QFileInfo::exists(fixture.configFile()));
        QVERIFY(fixture.logText().contains("[App] Configuration chargée: 0 jobs"));

        fixture.state->addJob(makeDefaultJob());
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.stored().jobs.size(), 1);
    }

    void undecodableFileIsKeptAndProtected() {
        AppStateFixture fixture(home_);
        // Well-formed JSON, but the job's id is a number. The text can be parsed, and the failure
        // comes from decoding the job.
        const QByteArray broken = "{ \"jobs\": [ { \"id\": 12 } ] }";
        writeFile(fixture.configFile(), broken);
        QVERIFY(fixture.load());
        QVERIFY(fixture.state->configLoadError());
        QVERIFY(fixture.state->configBackupPath());
        // The backup must match the broken file byte for byte, so nothing of its content is lost.
        QCOMPARE(readFile(*fixture.state->configBackupPath()), broken);
        QVERIFY(fixture.state->config().jobs.isEmpty());

        fixture.state->addJob(makeDefaultJob());
        QCOMPARE(fixture.state->config().jobs.size(), 1); // in memory only
        QVERIFY(fixture.settle());
        // The save has been dealt with by now, yet the file still holds the broken text: the state
        // takes the change but does not write over a file it could not read.
        QCOMPARE(readFile(fixture.configFile()), broken);
        QVERIFY(fixture.logText().contains("Config not saved: the file on disk could not be read and is protected"));

        // Once the file reads again, the error goes and saving works.
        OrdelConfig repaired;
        // Written through the configuration service and not through the state, whose saves are
        // held back at this point.
        repaired.jobs = {makeDefaultJob()};
        fixture.writeConfig(repaired);
        QVERIFY(fixture.load());
        QVERIFY(!fixture.state->configLoadError());
        // One job, not two: the load replaces what was in memory, including the job added while
        // the file was protected.
        QCOMPARE(fixture.state->config().jobs.size(), 1);
        fixture.state->addJob(makeDefaultJob());
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.stored().jobs.size(), 2);
    }

    void unreadableFileMakesNoBackup() {
        AppStateFixture fixture(home_);
        // The path exists but cannot be read as a file, so there are no bytes a backup could hold.
        // This is what sets the case apart from a file that reads but does not decode.
        QVERIFY(QDir().mkpath(fixture.configFile())); // a folder where the file should be
        QVERIFY(fixture.load());
        QVERIFY(fixture.state->configLoadError());
        QVERIFY(!fixture.state->configBackupPath());
    }

    void nothingChangesBeforeTheFirstLoad() {
        AppStateFixture fixture(home_);
        OrdelConfig onDisk;
        onDisk.jobs = {makeDefaultJob()};
        fixture.writeConfig(onDisk);

        // Both calls have to be ignored. If the state took them, it would save its still empty
        // list over the job on disk.
        fixture.state->addJob(makeDefaultJob());
        fixture.state->deleteJob(onDisk.jobs[0].id);
        QVERIFY(fixture.state->config().jobs.isEmpty());
        QVERIFY(!fixture.state->canChangeConfig());
        QVERIFY(fixture.settle());
        // The whole configuration is compared, so a save of bare defaults would show as well.
        QCOMPARE(fixture.stored(), onDisk);

        QVERIFY(fixture.load());
        QCOMPARE(fixture.state->config().jobs, onDisk.jobs);
        QVERIFY(fixture.state->canChangeConfig());
    }

    void savesAreWrittenInOrder() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        SyncJob job = makeDefaultJob();
        fixture.state->addJob(job);
        // Twenty updates follow each other without waiting, each queueing a save. If the writes
        // overtook one another, an older name could end up in the file.
        for (int round = 1; round <= 20; ++round) {
            job.name = QString::number(round);
            fixture.state->updateJob(job);
        }
        // The writer may have finished by now, so either is accepted: saves still pending, or the
        // last name already on disk.
        QVERIFY(fixture.state->hasPendingSaves() || fixture.stored().jobs.value(0).name == "20");
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.stored().jobs.value(0).name, QString("20"));
    }

    void updatingAnUnknownJobWritesNothing() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const QByteArray before = readFile(fixture.configFile());
        QSignalSpy changes(fixture.state.get(), &AppState::configChanged);
        // The job is new and was never added, so its id matches none. It must be neither inserted
        // nor announced.
        fixture.state->updateJob(makeDefaultJob());
        QVERIFY(fixture.settle());
        QCOMPARE(changes.count(), 0);
        QCOMPARE(readFile(fixture.configFile()), before);
    }

    void editorSaveKeepsTheResultOfARunThatEndedMeanwhile() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        SyncJob job = makeDefaultJob();
        fixture.state->addJob(job);
        // Copied before the run ends, like an editor that was opened earlier, so it knows nothing
        // of the result set below.
        SyncJob edited = job;
        edited.name = "Edited";

        SyncJob finished = job;
        finished.lastRun = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
        finished.lastResult = SyncResult{};
        finished.lastResult->filesCopied = 7;
        fixture.state->updateJob(finished);

        // The save has to merge: the name comes from the editor's copy, the last run and its
        // result from the job in the state. Storing the copy as it is would erase both.
        fixture.state->saveEditedJob(edited);
        const SyncJob stored = *fixture.state->job(job.id);
        QCOMPARE(stored.name, QString("Edited"));
        QCOMPARE(stored.lastRun, finished.lastRun);
        QCOMPARE(stored.lastResult->filesCopied, 7);
    }

    // The configured order is AXBYC in every row. `sources` are positions in the displayed list,
    // and `destination` is a position in that list before anything is taken out.
    void moveJobs_data() {
        QTest::addColumn<QString>("displayed");
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("saves");
        // Moving C to the front turns ABC into CAB. These go into the slots the three held, 0, 2
        // and 4, while X and Y keep theirs: CXAYB.
        QTest::newRow("filtered list keeps the other slots") << "ABC" << QList<int>{2} << 0 << "CXAYB" << true;
        QTest::newRow("to the end") << "AXBYC" << QList<int>{0} << 5 << "XBYCA" << true;
        // A and B leave XYC. Position 4 was in front of C, and with two earlier entries gone it
        // becomes 2, which gives XYABC.
        QTest::newRow("two together") << "AXBYC" << QList<int>{0, 2} << 4 << "XYABC" << true;
        QTest::newRow("onto itself still saves") << "ABC" << QList<int>{1} << 1 << "AXBYC" << true;
        // In this row and the next the displayed list does not match the configured jobs, so the
        // move is refused as a whole: the order stays and no change is reported.
        QTest::newRow("repeated id") << "AAB" << QList<int>{0} << 3 << "AXBYC" << false;
        QTest::newRow("id no longer configured") << "AZ" << QList<int>{0} << 2 << "AXBYC" << false;
    }

    void moveJobs() {
        QFETCH(QString, displayed);
        QFETCH(QList<int>, sources);
        QFETCH(int, destination);
        QFETCH(QString, expected);
        QFETCH(bool, saves);
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        addJobs(fixture, "AXBYC");
        QVERIFY(fixture.settle());
        QHash<QChar, QUuid> ids;
        for (const SyncJob& job : fixture.state->config().jobs)
            ids.insert(job.name[0], job.id);
        QList<QUuid> shown;
        // A letter without a job, such as Z, gets a fresh id that no configured job has.
        for (const QChar name : displayed)
            shown << ids.value(name, QUuid::createUuid());

        QSignalSpy changes(fixture.state.get(), &AppState::configChanged);
        fixture.state->moveJobs(shown, QSet<int>(sources.begin(), sources.end()), destination);
        QCOMPARE(namesOf(fixture.state->config().jobs), expected);
        QCOMPARE(changes.count() > 0, saves);
        QVERIFY(fixture.settle());
        QCOMPARE(namesOf(fixture.stored().jobs), expected);
    }

    // Adding a job also selects it, which would leave the job being edited. With an unsaved edit
    // present, both the job and its selection are therefore held back until the edit is resolved.
    void parkedNewJobIsAddedOnceTheEditIsResolved() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        SyncJob first = makeDefaultJob();
        fixture.state->addJob(first);
        fixture.state->setUnsavedEdit(first);

        const SyncJob added = makeDefaultJob();
        fixture.state->addJob(added);
        QCOMPARE(fixture.state->config().jobs.size(), 1);
        QCOMPARE(fixture.state->pendingNewJob(), std::optional<SyncJob>(added));
        // There are two levels of optional: the outer one tells whether a selection is parked, the
        // inner one which job it is for, empty for the overview.
        QCOMPARE(fixture.state->pendingSelection(), PendingSelection(std::optional<QUuid>(added.id)));
        QCOMPARE(fixture.state->selectedJobId(), std::optional<QUuid>(first.id));

        // Resolving clears the edit and both parked values, and only then does the new job enter
        // the list and become selected.
        fixture.state->resolvePendingSelection(false, fixture.state->pendingSelection(), fixture.state->pendingNewJob());
        QVERIFY(!fixture.state->unsavedEdit());
        QVERIFY(!fixture.state->pendingSelection());
        QVERIFY(!fixture.state->pendingNewJob());
        QCOMPARE(fixture.state->selectedJobId(), std::optional<QUuid>(added.id));
        QVERIFY(fixture.settle());
        QCOMPARE(idsOf(fixture.stored().jobs), (QList<QUuid>{first.id, added.id}));
    }

    void parkedSelectionAndItsDrop() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        SyncJob job = makeDefaultJob();
        fixture.state->addJob(job);
        fixture.state->setUnsavedEdit(job);

        fixture.state->selectJob(job.id); // already selected: nothing parked
        QVERIFY(!fixture.state->pendingSelection());
        fixture.state->selectJob(std::nullopt); // the overview: present and empty
        QCOMPARE(fixture.state->pendingSelection(), PendingSelection(std::optional<QUuid>()));
        QCOMPARE(fixture.state->selectedJobId(), std::optional<QUuid>(job.id));

        QSignalSpy epochs(fixture.state.get(), &AppState::selectionEpochChanged);
        // The second call finds nothing parked but still raises the epoch, so two calls give 2 and
        // two signals. The unsaved edit is left alone.
        fixture.state->dropPendingSelection();
        fixture.state->dropPendingSelection();
        QCOMPARE(fixture.state->selectionEpoch(), 2);
        QCOMPARE(epochs.count(), 2);
        QVERIFY(!fixture.state->pendingSelection());
        QVERIFY(fixture.state->unsavedEdit());

        fixture.state->selectJob(std::nullopt);
        fixture.state->resolvePendingSelection(true, fixture.state->pendingSelection(), std::nullopt);
        QCOMPARE(fixture.state->selectedJobId(), std::optional<QUuid>());
    }

    // Spaces and tabs are trimmed at both ends, line feeds are not: "\nWork\n " loses only its
    // last blank. A name with nothing left is stored as absent, not as an empty text.
    void setJobGroup_data() {
        QTest::addColumn<std::optional<QString>>("given");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("blanks and a tab trimmed") << std::optional<QString>(" \tWork  ") << std::optional<QString>("Work");
        QTest::newRow("blanks only") << std::optional<QString>("   ") << std::optional<QString>();
        QTest::newRow("no name") << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("line feeds stay") << std::optional<QString>("\nWork\n ") << std::optional<QString>("\nWork\n");
    }

    void setJobGroup() {
        QFETCH(std::optional<QString>, given);
        QFETCH(std::optional<QString>, stored);
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        SyncJob job = makeDefaultJob();
        // The job starts in a group, so the rows that expect none show that the old one was really
        // removed.
        job.group = "Old";
        fixture.state->addJob(job);
        fixture.state->setJobGroup(given, job.id);
        QCOMPARE(fixture.state->job(job.id)->group, stored);
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.stored().jobs.value(0).group, stored);
    }

    void deletingTheSelectedJobClearsOnlyItsOwnEdit() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const SyncJob kept = makeDefaultJob();
        const SyncJob removed = makeDefaultJob();
        fixture.state->addJob(kept);
        fixture.state->addJob(removed);
        // The job added last is the selected one, so here the selection is on `removed` while the
        // edit belongs to `kept`. Deleting `removed` may clear the selection but not that edit.
        fixture.state->setUnsavedEdit(kept); // an edit of another job
        fixture.state->deleteJob(removed.id);
        QVERIFY(!fixture.state->selectedJobId());
        QCOMPARE(fixture.state->unsavedEdit(), std::optional<SyncJob>(kept));

        // The edit has to go first: with one present, the selection below would be parked instead
        // of taking effect.
        fixture.state->setUnsavedEdit(std::nullopt);
        fixture.state->selectJob(kept.id);
        fixture.state->setUnsavedEdit(kept);
        fixture.state->deleteJob(kept.id);
        QVERIFY(!fixture.state->unsavedEdit());
        QVERIFY(fixture.settle());
        QVERIFY(fixture.stored().jobs.isEmpty());
    }

    void mountOriginsKnownForAPathAreRecorded() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        // An ordinary folder below the test HOME. The first job states an origin for it, and the
        // second gets the same path without one.
        const QString folder = home_.file("share/photos");
        QVERIFY(QDir().mkpath(folder));
        SyncJob known = makeDefaultJob();
        known.pairs[0].source = localEndpoint(folder, MountOrigin{"nas", "photos", folder});
        fixture.state->addJob(known);
        SyncJob other = makeDefaultJob();
        other.pairs[0].source = localEndpoint(folder);
        fixture.state->addJob(other);
        // The new job's folder is the one the first job knows to be on a share.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.state->job(other.id)->pairs[0].source.mountOrigin.has_value(), 5000);
        QCOMPARE(fixture.state->job(other.id)->pairs[0].source.mountOrigin->server, QString("nas"));
        QVERIFY(fixture.settle());
        QVERIFY(fixture.stored().jobs.value(1).pairs[0].source.mountOrigin.has_value());

        // Both jobs now have their origin. Neither an id that matches no job nor a refresh of all
        // of them may report a change.
        QSignalSpy changes(fixture.state.get(), &AppState::configChanged);
        fixture.state->refreshMountOrigins(QUuid::createUuid());
        fixture.state->refreshMountOrigins(); // nothing left to find
        // The volume queries run on a thread of their own that nothing waits for: time for a
        // change they found to arrive.
        QTest::qWait(100);
        QCOMPARE(changes.count(), 0);
    }

    void settingsAreTakenWholeAndKeepTheJobs() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const SyncJob job = makeDefaultJob();
        fixture.state->addJob(job);
        const AppSettings changed{.logLevel = LogLevel::warning, .defaultThreadCount = 4, .soundOnCompletion = false,
                                  .soundOnError = false, .notifyOnSyncEnd = false, .dockProgress = false};
        // The settings are replaced as one value, and the job added before must still be there
        // afterwards, in memory and on disk.
        fixture.state->applySettings(changed);
        QCOMPARE(fixture.state->config().settings, changed);
        QVERIFY(fixture.settle());
        QCOMPARE(fixture.stored().settings, changed);
        QCOMPARE(idsOf(fixture.stored().jobs), QList<QUuid>{job.id});
    }

    void equalAssignmentsNotifyNobody() {
        AppStateFixture fixture(home_);
        QVERIFY(fixture.load());
        const SyncJob job = makeDefaultJob();
        fixture.state->addJob(job);
        // Made after addJob(), which selects the new job and would be counted otherwise.
        QSignalSpy selection(fixture.state.get(), &AppState::selectedJobIdChanged);
        QSignalSpy edit(fixture.state.get(), &AppState::unsavedEditChanged);
        // Both calls assign what is already there: the added job is selected, and no edit was ever
        // set.
        fixture.state->selectJob(job.id);
        fixture.state->setUnsavedEdit(std::nullopt);
        QCOMPARE(selection.count(), 0);
        QCOMPARE(edit.count(), 0);
    }
};

// The class is defined in a source file, so the moc output for its Q_OBJECT is included below,
// where the definition is already known.
ORDEL_GUILESS_TEST_MAIN(TestAppStateConfig)
#include "TestAppStateConfig.moc"
