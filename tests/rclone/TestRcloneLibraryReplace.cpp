// Replacing a file on remotes whose move does not replace (WebDAV and sftp): the old version
// moves aside first, and a failure at any later step must leave it at its path, or, when even
// putting it back fails, keep both versions under names of ours and say where. The failures
// come from real peers told to refuse moves: a proxy in front of `rclone serve webdav`, and an
// sftp subsystem in front of OpenSSH's sftp-server on the loopback sshd.

#include "RcloneLibraryFixture.h"
#include "SshKeys.h"
#include "SshServer.h"
#include "TestHome.h"
#include "WebdavServer.h"

#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

using namespace ordel::test;

namespace {

// Replaces or creates one target file over WebDAV, sftp and a local folder while moves are
// refused, left hanging or overtaken by another file, then compares the whole folder with what
// must remain. A WebDAV case gets its own server, and a proxy where moves must fail. The sftp
// cases share one sshd, whose forced command reads a rules file that setSftpRefusals rewrites
// before a case uses it. Setup uploads must not use up refusals: they bypass the proxy or run with
// the count at 0.
RcloneLibrary& lib() { return RcloneLibrary::instance(); }

const QString kTarget = "target.txt";
// The two differ in length as well as text (15 and 23 bytes), so a mixed or cut-off file equals
// neither.
const QByteArray kOld = "the old version", kNew = "the new version, longer";

/// The contents of every file in a folder, by name.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    // Comparing the whole map checks names and contents at once, so a forgotten temporary file
    // fails a test just as a wrong version does.
    QMap<QString, QByteArray> contents;
    for (const QString& name : folderEntries(folder))
        contents.insert(name, readFile(folder + "/" + name));
    return contents;
}

} // namespace

class TestRcloneLibraryReplace : public QObject {
    Q_OBJECT

private slots:
    // The order matters: the folder is opened to the login user and the script installed there
    // before the server starts, because the server's configuration names the script. The client
    // key is authorised last, on the running server.
    void initTestCase()
    {
        ORDEL_REQUIRE_RCLONE_LIBRARY();
        QCOMPARE(lib().call("options/set", {{"main", QJsonObject{{"LowLevelRetries", 1}}}}).status, 200);
        // The sftp subsystem runs as the login user: its script and rules must be theirs to read.
        QFile::setPermissions(shared_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const QString subsystem =
            installRelayingSubsystem("tests/rclone/fixtures/refusing_sftp_server.py", shared_.path());
        QVERIFY(!subsystem.isEmpty());
        // ForceCommand makes sshd run this command for a session whatever the client asks for.
        // Only the path of the rules is fixed here; their content can change between cases without
        // a restart.
        sshServer_ = std::make_unique<SshServer>(
            QStringList{"ForceCommand /usr/bin/python3 " + subsystem + " " + rulesPath()});
        QVERIFY2(sshServer_->isRunning(), qPrintable(sshServer_->errorText()));
        QVERIFY(generateSshKey(shared_.filePath("client"), "ed25519"));
        sshServer_->setAuthorizedKeys({publicKeyLine(shared_.filePath("client"))});
    }

    // Six rows, three for each remote. The number is how many moves are refused: with 1 the new
    // version cannot take its place, with 2 the old one cannot return either.
    void replaceFailingHalfWay_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<int>("refusals");
        for (const char* remote : {"webdav", "sftp"}) {
            QTest::addRow("%s, nothing refused", remote) << remote << 0;
            QTest::addRow("%s, the new one refused its place", remote) << remote << 1;
            QTest::addRow("%s, and the old one refused its way back", remote) << remote << 2;
        }
    }
    // Puts the old version in place undisturbed, replaces it under the row's refusals, then judges
    // the error together with the folder's content.
    void replaceFailingHalfWay()
    {
        QFETCH(QString, remote);
        QFETCH(int, refusals);
        std::unique_ptr<WebdavServer> webdav;
        std::unique_ptr<RefusingWebdavProxy> proxy;
        QString folder, fs;
        QTemporaryDir served;
        if (remote == "webdav") {
            folder = served.path();
            webdav = std::make_unique<WebdavServer>(folder);
            proxy = std::make_unique<RefusingWebdavProxy>(*webdav, kTarget, refusals);
            QVERIFY(webdav->accepts() && proxy->accepts());
            // Sent to the server itself, not through the proxy, so the proxy's refusals are still
            // unused when the replacement begins.
            QVERIFY(lib().upload(webdav->fs(), kTarget, kOld).isNull());
            fs = proxy->fs();
        } else {
            // The login home is shared by the sftp cases, so each takes a folder of its own:
            // "replace-1", "replace-2" and so on. The counter also serves createOnlyNeverReplaces.
            const QString name = "replace-" + QString::number(++sftpCases_);
            folder = sshServer_->loginHome() + "/" + name;
            fs = sftpFs(name);
            // The rules of an earlier case may still be on disk. They are reset for the first
            // upload, and the row's own number is set only after it.
            setSftpRefusals(0);
            QVERIFY(lib().upload(fs, kTarget, kOld).isNull());
            setSftpRefusals(refusals);
        }
        // Without the old version in place there would be nothing to move aside, and the cases
        // below would prove nothing.
        QCOMPARE(readFile(folder + "/" + kTarget), kOld);

        const QString error = lib().upload(fs, kTarget, kNew);
        const QMap<QString, QByteArray> contents = folderContents(folder);
        switch (refusals) {
        case 0:
            QVERIFY2(error.isNull(), qPrintable(error));
            QCOMPARE(contents, (QMap<QString, QByteArray>{{kTarget, kNew}}));
            break;
        // The new version is refused and the old one moved back: an error is reported, but the
        // folder looks as it did before, without the new version's temporary file.
        case 1:
            QVERIFY(!error.isEmpty());
            QCOMPARE(contents, (QMap<QString, QByteArray>{{kTarget, kOld}}));
            break;
        // Reached with 2 refusals. Neither version may be lost, although the target name itself is
        // now free.
        default: {
            QVERIFY(!error.isEmpty());
            QCOMPARE(contents.size(), 2);
            QVERIFY(!contents.contains(kTarget));
            // Compared as a set, because it does not matter here which temporary name holds which
            // version.
            QCOMPARE(QSet<QByteArray>(contents.begin(), contents.end()), (QSet<QByteArray>{kOld, kNew}));
            for (auto it = contents.begin(); it != contents.end(); ++it) {
                QVERIFY2(it.key().startsWith(".ordel-") && it.key().endsWith(".tmp"), qPrintable(it.key()));
                // The message must name both files, since it is what tells the user where the two
                // versions are.
                QVERIFY2(error.contains(it.key()), qPrintable(error));
            }
        }
        }
    }

    // The old version has to return although the run was cancelled, so the cancel must end the
    // waiting move without also stopping the move back.
    void cancelBetweenTheMovesPutsTheOldOneBack()
    {
        // The new version's move gets no answer; the run is cancelled while it waits, with the
        // old version moved aside.
        QTemporaryDir served;
        WebdavServer webdav(served.path());
        RefusingWebdavProxy proxy(webdav, kTarget, 1, RefusingWebdavProxy::Refusal::hang);
        QVERIFY(webdav.accepts() && proxy.accepts());
        QVERIFY(lib().upload(webdav.fs(), kTarget, kOld).isNull());
        int64_t handle = 0;
        QVERIFY(lib().take(lib().openWrite(proxy.fs().toUtf8(), kTarget.toUtf8(), kNew.size(), 0, &handle)).isNull());
        QVERIFY(lib().take(lib().write(handle, kNew.constData(), kNew.size())).isNull());
        QString error;
        std::atomic<bool> finished = false;
        // The commit blocks on the hanging move, so it runs in its own thread. Its error is read
        // only after the join.
        std::thread committer([&] {
            error = lib().take(lib().commit(handle));
            finished = true;
        });
        // The target vanishing from the served folder is the sign that the first move is done.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(served.filePath(kTarget)), 10000);
        // The move of the new version follows at once and hangs.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.refusedMoves(), 1, 10000);
        // Had the commit already returned, the cancel would come too late to test anything.
        QVERIFY(!finished);
        lib().cancel(handle);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        committer.join();
        QVERIFY(!error.isEmpty());
        QCOMPARE(folderContents(served.path()), (QMap<QString, QByteArray>{{kTarget, kOld}}));
    }

    // Six rows: each of the three remotes once with the name free and once with a file appearing
    // while the upload is open.
    void createOnlyNeverReplaces_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("appears");
        for (const char* remote : {"local", "webdav", "sftp"}) {
            QTest::addRow("%s, nothing there", remote) << remote << false;
            QTest::addRow("%s, a file appears before the commit", remote) << remote << true;
        }
    }
    // The target does not exist when the upload is opened, so a check made only at that moment
    // would miss the file that appears later. The commit itself has to notice it.
    void createOnlyNeverReplaces()
    {
        QFETCH(QString, remote);
        QFETCH(bool, appears);
        QTemporaryDir local;
        std::unique_ptr<WebdavServer> webdav;
        // These are the values for the local rows; the branches below replace them for the other
        // remotes.
        QString folder = local.path(), fs = localFs(local.path());
        if (remote == "webdav") {
            webdav = std::make_unique<WebdavServer>(folder);
            QVERIFY(webdav->accepts());
            fs = webdav->fs();
        } else if (remote == "sftp") {
            const QString name = "create-" + QString::number(++sftpCases_);
            folder = sshServer_->loginHome() + "/" + name;
            fs = sftpFs(name);
            // Moves are allowed here, so that a refusal left by an earlier case cannot be mistaken
            // for the target being taken.
            setSftpRefusals(0);
        }
        int64_t handle = 0;
        QVERIFY(lib().take(lib().openCreate(fs.toUtf8(), kTarget.toUtf8(), kNew.size(), 0, &handle)).isNull());
        QVERIFY(lib().take(lib().write(handle, kNew.constData(), kNew.size())).isNull());
        // The WebDAV peer sees its folder through a cache: what appears there must come through it.
        if (appears && remote == "webdav")
            QVERIFY(lib().upload(fs, kTarget, kOld).isNull());
        else if (appears)
            writeFile(folder + "/" + kTarget, kOld);
        const QString error = lib().take(lib().commit(handle));
        if (appears) {
            QCOMPARE(error, QString("ordel:targetExists"));
            // The file that appeared keeps its content, and the upload's own temporary file is
            // gone.
            QCOMPARE(folderContents(folder), (QMap<QString, QByteArray>{{kTarget, kOld}}));
        } else {
            QVERIFY2(error.isNull(), qPrintable(error));
            QCOMPARE(folderContents(folder), (QMap<QString, QByteArray>{{kTarget, kNew}}));
        }
    }

private:
    QString rulesPath() const { return shared_.filePath("rules.json"); }
    // Rewrites the whole file, for example as {"target": "target.txt", "refusals": 1}. It has to
    // run before the sftp call that the rules are meant for.
    void setSftpRefusals(int refusals) const
    {
        writeFile(rulesPath(), QString(R"({"target": "%1", "refusals": %2})").arg(kTarget).arg(refusals).toUtf8());
        // The command runs as the login user, who need not own this file, so others may write it
        // as well as read it.
        QFile::setPermissions(rulesPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    }

    // The path is relative to the login home, which is why the tests find the same folder on disk
    // under loginHome(). Both host keys are pinned, so the connection works with either type.
    QString sftpFs(const QString& path) const
    {
        // Keeps the first two fields, type and base64, and drops a trailing comment.
        const auto key = [this](const char* type) { return sshServer_->hostPublicKey(type).section(' ', 0, 1); };
        return QString(":sftp,host='%1',port='%2',user='%3',key_file='%4',host_keys='%5':%6")
            .arg(sshServer_->host())
            .arg(sshServer_->port())
            .arg(sshServer_->loginUser(), shared_.filePath("client"),
                 key("ssh-ed25519") + "," + key("ecdsa-sha2-nistp256"), path);
    }

    // Holds the script, the rules and the client key. Members are destroyed in reverse order, so
    // the server goes before the files it uses.
    QTemporaryDir shared_;
    // Created in initTestCase, because its configuration needs the path of the installed script.
    std::unique_ptr<SshServer> sshServer_;
    int sftpCases_ = 0;
};

QTEST_GUILESS_MAIN(TestRcloneLibraryReplace)
#include "TestRcloneLibraryReplace.moc"
