// rclone remote bookkeeping against the real keychain (gnome-keyring on the private session bus)
// and real two-way memory files.

#include "TestMain.h"
#include "AppStateFixture.h"

#include "compare/BaselineStore.h"
#include "model/Texts.h"
#include "platform/Keychain.h"
#include "rclone/RcloneRemoteParameters.h"
#include "sftp/KeychainPassword.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

namespace {

// Each call draws a random id, so two remotes made with the same name are still different remotes.
RcloneRemote remoteNamed(const QString& name, const QString& type) {
    return RcloneRemote{QUuid::createUuid(), name, type};
}

// The endpoint points at its remote by name, not by id. That is why a rename can leave an endpoint
// holding the old name, as the rename test checks at its end.
Endpoint onRemote(const QString& name) {
    Endpoint endpoint = makeEndpoint(EndpointType::rclone, QStringLiteral("data"));
    endpoint.rcloneRemote = name;
    return endpoint;
}

/// A pair from a local folder to the remote, with a two-way memory file on disk.
FolderPair pairWithMemory(const QString& remote) {
    // The path of the memory file depends on the pair's id alone, so neither side has to exist.
    // The content is a bare "{}" because the tests here only ask whether the file is there.
    FolderPair pair = pairOf(localEndpoint(QStringLiteral("/tmp/none")), onRemote(remote));
    writeFile(BaselineStore::baselinePath(pair.id), "{}");
    return pair;
}

bool hasMemory(const FolderPair& pair) {
    return QFile::exists(BaselineStore::baselinePath(pair.id));
}

/// A loopback port whose connections are accepted by the kernel and never greeted, so an SSH
/// client waits for the server's first line.
class SilentServer {
public:
    // The address is zeroed, so it asks for port 0 and the kernel picks a free one; getsockname()
    // then reads back which. Nobody calls accept(): after listen() the kernel completes the
    // handshake by itself for queued connections.
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // The port arrives in network byte order. If socket() failed, the address is left as it
        // was and the port stays 0, which the test using this class checks for first.
        port_ = ntohs(address.sin_port);
    }
    // In the busy-job test the server is declared after the fixture, so it is destroyed before it.
    // The waiting client's connection ends while the state still exists.
    ~SilentServer() { ::close(fd_); }
    quint16 port() const { return port_; }

private:
    int fd_;
    quint16 port_ = 0;
};

} // namespace

// Tests how AppState keeps the configuration, the keychain items and the two-way memory files in
// step when an rclone remote is saved, renamed or deleted. The test functions share one object,
// and so one home folder, one set of remote ids and the keychain items that initTestCase stores.
// Each function that needs a state builds its own fixture, mostly through loadedState(), and sends
// changes through await(), which turns the callback into a return value: an empty optional for
// success, otherwise the message. A test that altered the shared items would change what the later
// ones find.
class TestAppStateRemotes : public QObject {
    Q_OBJECT

    TestHome home_;
    // A wraps nothing; B (crypt) wraps A; C (crypt) wraps B; D stands alone; E (crypt) has an
    // item that is not an object of texts; F (crypt) has no item at all.
    RcloneRemote a_ = remoteNamed("A", "sftp"), b_ = remoteNamed("B", "crypt"), c_ = remoteNamed("C", "crypt"),
                 d_ = remoteNamed("D", "s3"), e_ = remoteNamed("E", "crypt"), f_ = remoteNamed("F", "crypt");

    // The ids are drawn once, when the test object is built. The items stored by initTestCase
    // therefore belong to the same remotes that loadedState() later writes into the configuration.
    std::vector<RcloneRemote> remotes() const { return {a_, b_, c_, d_, e_, f_}; }

    /// Runs the operation and waits for its answer.
    template <typename Start>
    static std::optional<QString> await(Start start) {
        // The flag is kept apart from the error because an empty error means success; the error
        // alone could not tell a success from an answer still to come.
        bool done = false;
        std::optional<QString> error;
        QObject context;
        start(&context, [&](const std::optional<QString>& failure) {
            error = failure;
            done = true;
        });
        // qWaitFor keeps the event loop turning, so an answer delivered as a queued event can
        // arrive. After 10 seconds the caller gets a text that matches neither success nor an
        // expected message, so its comparison fails instead of hanging.
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return QStringLiteral("no answer");
        return error;
    }

    /// A loaded state with the six remotes and a job per remote A, B, C and D.
    std::unique_ptr<AppStateFixture> loadedState(QList<SyncJob>& jobs) {
        // The configuration has to be on disk before load() reads it, so the jobs are built and
        // written first.
        auto fixture = std::make_unique<AppStateFixture>(home_);
        OrdelConfig config;
        config.rcloneRemotes = remotes();
        // The order fixes the indexes the tests use: jobs[0] is on A, jobs[1] on B, jobs[2] on C
        // and jobs[3] on D. E and F are configured without a job.
        for (const QString name : {"A", "B", "C", "D"}) {
            SyncJob job = makeDefaultJob();
            job.name = name;
            job.pairs = {pairWithMemory(name)};
            config.jobs << job;
        }
        fixture->writeConfig(config);
        fixture->load();
        // The caller needs these very jobs, since their pair ids lead to the memory files just
        // written.
        jobs = config.jobs;
        return fixture;
    }

private slots:
    void initTestCase() {
        saveRemoteParameters({{"type", "sftp"}, {"host", "example.org"}}, a_);
        // The part before the colon names the wrapped remote: "A:vault" ties B to A, and "B:"
        // below ties C to B.
        saveRemoteParameters({{"type", "crypt"}, {"remote", "A:vault"}}, b_);
        saveRemoteParameters({{"type", "crypt"}, {"remote", "B:"}}, c_);
        saveRemoteParameters({{"type", "s3"}}, d_);
        // This is valid JSON but an array, so it holds no parameters by name and does not tell
        // what E wraps.
        saveKeychainItem(remoteKeychainQuery(e_), "[1, 2]");
        deleteKeychainItem(remoteKeychainQuery(f_));
    }

    void dependentsFollowTheWholeChain() {
        // The answer includes the remote itself. B is found through "A:vault" and C through B. E
        // is in all three sets although nothing ties it to A, C or D: its item exists but does not
        // say what it wraps. F, with no item, is in none.
        QCOMPARE(AppState::dependentRemoteNames("A", remotes()), (QSet<QString>{"A", "B", "C", "E"}));
        QCOMPARE(AppState::dependentRemoteNames("C", remotes()), (QSet<QString>{"C", "E"}));
        QCOMPARE(AppState::dependentRemoteNames("D", remotes()), (QSet<QString>{"D", "E"}));
    }

    void usersAreDirectOnly() {
        SyncJob unnamed = makeDefaultJob();
        unnamed.name.clear();
        unnamed.pairs = {pairOf(localEndpoint("/x"), onRemote("A"))};
        SyncJob other = makeDefaultJob();
        other.name = "Other";
        other.pairs = {pairOf(localEndpoint("/x"), onRemote("D"))};
        // The nameless job appears under the text for a new job, and jobs come before remotes. B
        // is listed because it wraps A itself; C reaches A only through B and is left out, as is
        // E. The job on D does not count.
        QCOMPARE(AppState::rcloneRemoteUsers("A", {unnamed, other}, remotes()),
                 (QStringList{localized("job.list.new"), "B"}));
    }

    void renameForgetsTheMemoriesOfPairsReachingTheRemote() {
        QList<SyncJob> jobs;
        auto fixture = loadedState(jobs);
        RcloneRemote renamed = a_;
        renamed.name = "A2";
        const std::optional<QString> error = await([&](QObject* context, OperationDone done) {
            // Only the name changes. The parameters equal those from initTestCase, so a later test
            // still finds the host "example.org" in A's item.
            fixture->state->saveRcloneRemote(renamed, {{"type", "sftp"}, {"host", "example.org"}}, context, done);
        });
        QCOMPARE(error, std::optional<QString>());
        // A is the first of the six, so finding the new name at the front shows the entry was
        // replaced in place and not added at the end.
        QCOMPARE(fixture->state->config().rcloneRemotes.front().name, QString("A2"));
        // Pairs on A, and on B and C which wrap it, start afresh; D's pair keeps its memory.
        QVERIFY(!hasMemory(jobs[0].pairs[0]));
        // This job's pair names B and not A, so its memory can only have gone by following the
        // wrapping.
        QVERIFY(!hasMemory(jobs[1].pairs[0]));
        QVERIFY(!hasMemory(jobs[2].pairs[0]));
        QVERIFY(hasMemory(jobs[3].pairs[0]));
        // The checks above read the configuration in memory; the ones below read the stored file,
        // so the state has to settle first.
        QVERIFY(fixture->settle());
        QCOMPARE(fixture->stored().rcloneRemotes.front().name, QString("A2"));
        // Endpoints keep the name they were given.
        QCOMPARE(fixture->stored().jobs[0].pairs[0].target.rcloneRemote, std::optional<QString>("A"));
    }

    void editIsRefusedWhileAReachingJobIsBusy() {
        QList<SyncJob> jobs;
        auto fixture = loadedState(jobs);
        // A server that accepts and never greets keeps the job connecting.
        SilentServer silent;
        QVERIFY(silent.port() != 0);
        SyncJob busy = jobs[2]; // on C, which reaches A through B
        Endpoint sftp = makeEndpoint(EndpointType::sftp, "/");
        sftp.sftpHost = "127.0.0.1";
        sftp.sftpPort = silent.port();
        sftp.sftpUsername = "nobody";
        sftp.sftpAuthMethod = SFTPAuth::keychain();
        // With the password in place, it is the silent server that holds the connection up, not a
        // missing login.
        saveKeychainItem(sftpPasswordKeychainQuery("127.0.0.1", silent.port(), "nobody"), "secret");
        // The SFTP pair goes in front of the pair on C, which stays in the job. The job is thus
        // busy connecting and still reaches A.
        busy.pairs.prepend(pairOf(sftp, localEndpoint(home_.file("busy"))));
        fixture->state->updateJob(busy);
        fixture->state->startCompare(busy.id);
        // Checked right after the start, without turning the event loop: the job has to count as
        // busy from the moment startCompare() returns.
        QVERIFY(fixture->state->isBusy(busy.id));

        RcloneRemote edited = a_;
        edited.type = "sftp";
        const std::optional<QString> error = await([&](QObject* context, OperationDone done) {
            fixture->state->saveRcloneRemote(edited, {{"type", "sftp"}, {"host", "changed.example.org"}}, context, done);
        });
        QCOMPARE(error, std::optional<QString>(localized("rclone.editor.busy")));
        // A refusal must leave nothing half done. The keychain still holds the old host, and the
        // memory of the pair on A is still there.
        QCOMPARE(loadRemoteParameters(a_).value("host"), QString("example.org"));
        QVERIFY(hasMemory(jobs[0].pairs[0]));

        // A new remote is never refused.
        const RcloneRemote added = remoteNamed("G", "s3");
        // The busy job is still running here. It does not reach G, so this save goes through where
        // the edit of A did not.
        QCOMPARE(await([&](QObject* context, OperationDone done) {
                     fixture->state->saveRcloneRemote(added, {{"type", "s3"}}, context, done);
                 }),
                 std::optional<QString>());
        QCOMPARE(fixture->state->config().rcloneRemotes.back(), added);
        fixture->state->cancelCompare(busy.id);
        // Takes G's item out again, so the keychain holds what it held before this test.
        deleteKeychainItem(remoteKeychainQuery(added));
    }

    void deleteRemovesItemRemoteAndMemories() {
        QList<SyncJob> jobs;
        auto fixture = loadedState(jobs);
        const RcloneRemote doomed = remoteNamed("Doomed", "s3");
        saveRemoteParameters({{"type", "s3"}}, doomed);
        QCOMPARE(await([&](QObject* context, OperationDone done) {
                     fixture->state->saveRcloneRemote(doomed, {{"type", "s3"}}, context, done);
                 }),
                 std::optional<QString>());
        // This keeps the id of D's job, so updateJob() changes that job and does not add another.
        // Its only pair now uses the doomed remote and has a memory file of its own.
        SyncJob onDoomed = jobs[3];
        onDoomed.pairs = {pairWithMemory("Doomed")};
        fixture->state->updateJob(onDoomed);

        // The job still names the remote, yet the delete succeeds: being used does not block it,
        // only a busy job would matter.
        QCOMPARE(await([&](QObject* context, OperationDone done) { fixture->state->deleteRcloneRemote(doomed, context, done); }),
                 std::optional<QString>());
        QVERIFY(!readKeychainItem(remoteKeychainQuery(doomed)));
        QVERIFY(!hasMemory(onDoomed.pairs[0]));
        QVERIFY(hasMemory(jobs[0].pairs[0]));
        QVERIFY(fixture->settle());
        // Compared by id, because a name does not identify a remote.
        for (const RcloneRemote& remote : fixture->stored().rcloneRemotes)
            QVERIFY(remote.id != doomed.id);
    }

    void protectedConfigurationRefusesRemoteChanges() {
        auto fixture = std::make_unique<AppStateFixture>(home_);
        writeFile(fixture->configFile(), "not json");
        // load() reports that loading ended, not that the file was readable. The failure shows in
        // configLoadError(), so both are checked.
        QVERIFY(fixture->load());
        QVERIFY(fixture->state->configLoadError());
        const RcloneRemote remote = remoteNamed("H", "s3");
        const std::optional<QString> saved = await([&](QObject* context, OperationDone done) {
            fixture->state->saveRcloneRemote(remote, {{"type", "s3"}}, context, done);
        });
        QCOMPARE(saved, std::optional<QString>(localized("config.protected")));
        // The refusal has to come before the keychain is touched, otherwise an item would be left
        // for a remote the configuration does not know.
        QVERIFY(!readKeychainItem(remoteKeychainQuery(remote)));
        const std::optional<QString> deleted = await([&](QObject* context, OperationDone done) {
            fixture->state->deleteRcloneRemote(a_, context, done);
        });
        QCOMPARE(deleted, std::optional<QString>(localized("config.protected")));
        // A's item from initTestCase is still there, so the refused delete removed nothing.
        QVERIFY(readKeychainItem(remoteKeychainQuery(a_)));
    }

    // An SFTP password is a keychain change like a remote's: refused while the stored
    // configuration is unknown, stored once it has loaded.
    void sftpPasswordSavesWaitForAReadableConfiguration() {
        auto fixture = std::make_unique<AppStateFixture>(home_);
        writeFile(fixture->configFile(), "not json");
        QVERIFY(fixture->load());
        QVERIFY(fixture->state->configLoadError());
        const SftpIdentity login{QStringLiteral("protected.example"), 2222, QStringLiteral("ada")};
        const KeychainQuery item = sftpPasswordKeychainQuery(login.host, int(login.port), login.user);
        // The same save runs twice, before and after a readable configuration is loaded, so the
        // configuration is the only difference between the two answers.
        auto save = [&] {
            return await([&](QObject* context, OperationDone done) {
                fixture->state->saveSftpPassword(login, QStringLiteral("s3cret"), context, done);
            });
        };
        QCOMPARE(save(), std::optional<QString>(localized("config.protected")));
        QVERIFY(!readKeychainItem(item));

        // The same state loads again, now from an empty but valid configuration, which has to
        // clear the earlier load error.
        fixture->writeConfig(OrdelConfig());
        QVERIFY(fixture->load());
        QVERIFY(!fixture->state->configLoadError());
        QCOMPARE(save(), std::optional<QString>());
        QCOMPARE(readKeychainItem(item), std::optional<QByteArray>("s3cret"));
    }
};

ORDEL_GUILESS_TEST_MAIN(TestAppStateRemotes)
#include "TestAppStateRemotes.moc"
