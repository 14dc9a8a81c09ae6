// Replacing a file over SFTP when the connection breaks at any request: the path holds the old
// or the new version, a success always means the new one, and the old version is never lost.
#include "SftpFixture.h"

#include "providers/ProviderErrors.h"
#include "sftp/SFTPProvider.h"
#include "sftp/SshErrors.h"

#include <QFileInfo>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace ordel;
using namespace ordel::test;

namespace {

const QByteArray oldContent = "old version";
const QByteArray newContent = "new version, longer than the old one";

/// Counts the request points of every session (before each request and after its answer) and
/// drops the connection at point `dropAt`; with `deadAfter`, also at every later point, as if
/// the program had been killed there.
class ConnectionBreaker {
public:
    ConnectionBreaker(int dropAt, bool deadAfter) : dropAt_(dropAt), deadAfter_(deadAfter) {
        SftpSession::setFaultHook([this](std::string_view, bool) {
            const int point = points_++;
            return point == dropAt_ || (deadAfter_ && point > dropAt_);
        });
    }
    ~ConnectionBreaker() { SftpSession::setFaultHook({}); }
    int points() const { return points_; }

private:
    const int dropAt_;
    const bool deadAfter_;
    std::atomic<int> points_{0};
};

} // namespace

class TestSftpReplace : public QObject {
    Q_OBJECT

    std::unique_ptr<SftpFixture> shellServer;
    std::unique_ptr<SftpFixture> sftpOnlyServer;

    SftpFixture& server(bool shell) { return shell ? *shellServer : *sftpOnlyServer; }

    std::unique_ptr<SFTPProvider> connected(SftpFixture& fixture) {
        auto provider = std::make_unique<SFTPProvider>(fixture.endpoint(), SymlinkMode::skip, 1);
        provider->connect({});
        return provider;
    }

    /// Writes the new version of "f.txt"; the error text, empty on success.
    static QString writeNew(SFTPProvider& provider, const WriteProgressHandler& progress = {}) {
        ChunkStream stream({newContent});
        try {
            provider.write("f.txt", stream, {.permissions = 0644, .expectedSize = newContent.size()}, progress, {});
            return {};
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what()) + u' ';
        }
    }

private slots:
    void initTestCase() {
        shellServer = std::make_unique<SftpFixture>();
        sftpOnlyServer = std::make_unique<SftpFixture>(QStringList{"ForceCommand internal-sftp"});
        QVERIFY2(shellServer->isRunning(), qPrintable(shellServer->server().errorText()));
        QVERIFY2(sftpOnlyServer->isRunning(), qPrintable(sftpOnlyServer->server().errorText()));
        // Each fixture recorded its host key in a home of its own; the later home is in use.
        QByteArray knownHosts;
        for (const SftpFixture* fixture : {shellServer.get(), sftpOnlyServer.get()})
            knownHosts += ("[" + fixture->server().host() + "]:" + QString::number(fixture->server().port()) + " " +
                           fixture->server().hostPublicKey("ssh-ed25519") + "\n").toUtf8();
        writeFile(QDir::homePath() + "/.ssh/known_hosts", knownHosts);
    }
    void cleanupTestCase() {
        shellServer.reset();
        sftpOnlyServer.reset();
    }

    void brokenAtEveryRequest_data() {
        QTest::addColumn<bool>("shell");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<bool>("replacing");
        for (const bool shell : {true, false})
            for (const bool killed : {false, true})
                for (const bool replacing : {true, false})
                    QTest::addRow("%s, %s, %s", shell ? "shell" : "sftp only", killed ? "killed" : "dropped once",
                                  replacing ? "replacing" : "new file")
                        << shell << killed << replacing;
    }
    void brokenAtEveryRequest() {
        QFETCH(bool, shell);
        QFETCH(bool, killed);
        QFETCH(bool, replacing);
        SftpFixture& fixture = server(shell);
        const auto prepare = [&] {
            fixture.emptyRoot();
            if (replacing)
                fixture.write("f.txt", oldContent);
        };
        int points = 0;
        {
            prepare();
            auto provider = connected(fixture);
            ConnectionBreaker counter(-1, false);
            QCOMPARE(writeNew(*provider), QString());
            points = counter.points();
        }
        QVERIFY(points > 4);
        for (int dropAt = 0; dropAt < points; ++dropAt) {
            prepare();
            auto provider = connected(fixture);
            QString error;
            {
                ConnectionBreaker breaker(dropAt, killed);
                error = writeNew(*provider);
            }
            const QString where = QStringLiteral("broken at point %1: %2").arg(dropAt).arg(error);
            const QString path = fixture.path("f.txt");
            if (error.isEmpty()) {
                QVERIFY2(readFile(path) == newContent, qPrintable(where));
                continue;
            }
            if (!QFileInfo::exists(path)) {
                // Only a replacement without a shell has a moment without a file at the path,
                // and only a dead connection keeps the old version from being put back; the
                // error then names where it is.
                QVERIFY2(!replacing || (!shell && killed), qPrintable(where));
                if (replacing) {
                    const QStringList temporaries = temporaryFilesIn(fixture.root());
                    QVERIFY2(std::any_of(temporaries.begin(), temporaries.end(),
                                         [&](const QString& name) {
                                             return error.contains(name) && readFile(fixture.path(name)) == oldContent;
                                         }),
                             qPrintable(where));
                }
                continue;
            }
            const QByteArray content = readFile(path);
            QVERIFY2(content == newContent || (replacing && content == oldContent), qPrintable(where));
            if (!killed) { // a connection that can be opened again puts the old version back
                const QStringList temporaries = temporaryFilesIn(fixture.root());
                QVERIFY2(std::none_of(temporaries.begin(), temporaries.end(),
                                      [&](const QString& name) { return readFile(fixture.path(name)) == oldContent; }),
                         qPrintable(where));
            }
        }
    }

    void finalRenameFailsAfterMoveAside_data() {
        QTest::addColumn<bool>("shell");
        QTest::newRow("shell") << true;
        QTest::newRow("sftp only") << false;
    }
    void finalRenameFailsAfterMoveAside() {
        QFETCH(bool, shell);
        SftpFixture& fixture = server(shell);
        fixture.emptyRoot();
        fixture.write("f.txt", oldContent);
        auto provider = connected(fixture);
        // The temporary file vanishes on the server's disk while it is written: every way of
        // putting it in place fails, the last after the old version was moved aside.
        const QString error = writeNew(*provider, [&](qint64) {
            for (const QString& name : temporaryFilesIn(fixture.root()))
                QFile::remove(fixture.path(name));
        });
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(fixture.path("f.txt")), oldContent);
        QCOMPARE(temporaryFilesIn(fixture.root()), QStringList());
    }

    void shellReplacementLeavesNoMomentWithoutTheFile() {
        shellServer->emptyRoot();
        shellServer->write("f.txt", oldContent);
        auto provider = connected(*shellServer);
        const QByteArray path = QFile::encodeName(shellServer->path("f.txt"));
        std::atomic<bool> writing{true};
        std::atomic<int> missing{0};
        std::thread watcher([&] {
            struct stat info {};
            while (writing)
                if (::lstat(path.constData(), &info) != 0)
                    ++missing;
        });
        for (int i = 0; i < 30; ++i)
            QCOMPARE(writeNew(*provider), QString());
        writing = false;
        watcher.join();
        QCOMPARE(missing.load(), 0);
        QCOMPARE(readFile(shellServer->path("f.txt")), newContent);
        QCOMPARE(temporaryFilesIn(shellServer->root()), QStringList());
    }

    void newFileRefusesWhatAppeared() {
        // The comparison saw nothing at the path; what is there now is not replaced.
        for (const bool shell : {true, false}) {
            SftpFixture& fixture = server(shell);
            fixture.emptyRoot();
            fixture.write("f.txt", oldContent);
            auto provider = connected(fixture);
            QVERIFY(provider->refusesAppearedDestination());
            ChunkStream stream({newContent});
            QVERIFY_THROWS_EXCEPTION(DestinationAppearedError,
                                     provider->write("f.txt", stream, {.expectAbsent = true}, {}, {}));
            QCOMPARE(readFile(fixture.path("f.txt")), oldContent);
            QCOMPARE(temporaryFilesIn(fixture.root()), QStringList());
        }
    }

    void newFileOverAFolder() {
        // A folder at the path is not replaced by the file, with or without a shell.
        for (const bool shell : {true, false}) {
            SftpFixture& fixture = server(shell);
            fixture.emptyRoot();
            fixture.write("f.txt/keep", "kept");
            auto provider = connected(fixture);
            QVERIFY(!writeNew(*provider).isEmpty());
            QCOMPARE(readFile(fixture.path("f.txt/keep")), QByteArray("kept"));
            QCOMPARE(temporaryFilesIn(fixture.root()), QStringList());
            QCOMPARE(temporaryFilesIn(fixture.path("f.txt")), QStringList());
        }
    }
};

QTEST_GUILESS_MAIN(TestSftpReplace)
#include "TestSftpReplace.moc"
