/*
 * Checks how the source text of a mount becomes a server and share, how these are shortened for
 * display, and how the local endpoints of sync jobs gain, keep or lose their recorded origin. The
 * parsing and display tests run on rows of text alone. The tests that look up a path first write a
 * small mount table of their own and hand its file to the lookup, so the expected results follow
 * from that table. A recorded origin carries the path it was found for, and several tests turn on
 * whether that path still fits the endpoint.
 */
#include "EndpointFixtures.h"

#include "providers/MountOrigins.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>


using namespace ordel;
using namespace ordel::test;

namespace {

// Makes a job with exactly one pair. A test that needs a second pair takes it out of another such
// job and appends it.
SyncJob jobWith(const Endpoint& source, const Endpoint& target) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.pairs = {pairOf(source, target)};
    return job;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot named before that ending.
class TestMountOrigins : public QObject {
    Q_OBJECT
private slots:
    void parsesMountSources_data();
    void parsesMountSources();
    void displaysServers_data();
    void displaysServers();
    void shortDisplayStrings_data();
    void shortDisplayStrings();
    void findsTheShareBehindAPath();
    void keepsTheFirstKnownOriginPerFolder();
    void fillsOnlyLocalEndpointsWithoutAValidOrigin();
    void adoptsOnlyForTheSamePath();
};

void TestMountOrigins::parsesMountSources_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("share");
    // The user is dropped but the service suffix stays in the server, since shortening is left to
    // bareServerName.
    QTest::newRow("user and service suffix") << "//bob@nas._smb._tcp.local/Share" << "smbfs"
                                             << "nas._smb._tcp.local" << "Share";
    QTest::newRow("domain and user") << "//WORK;bob@files/Team" << "cifs" << "files" << "Team";
    // The cut is at the last at sign: cutting at the first would give "b@host" as the server.
    QTest::newRow("two at signs") << "//a@b@host/share" << "cifs" << "host" << "share";
    QTest::newRow("escaped blank") << "//host/My%20Share" << "smbfs" << "host" << "My Share";
    QTest::newRow("host alone") << "//host" << "smbfs" << "host" << "";
    // Only the first slash after the host separates server from share, so later slashes belong to
    // the share.
    QTest::newRow("deeper share path") << "//host/share/sub" << "cifs" << "host" << "share/sub";
    // "%zz" is no hexadecimal escape, so the text is kept as it stands instead of losing
    // characters.
    QTest::newRow("broken escape stays") << "//host/bad%zz" << "smbfs" << "host" << "bad%zz";
    // NFS splits at the colon and the share keeps its leading slash, unlike the SMB rows above.
    QTest::newRow("nfs export") << "server:/export/path" << "nfs" << "server" << "/export/path";
    // Without a colon there is no server to name, so the whole text lands in the share and nothing
    // is lost.
    QTest::newRow("nfs without colon") << "export" << "nfs" << "" << "export";
    QTest::newRow("webdav URL") << "https://dav.example.com/remote.php/My%20Files" << "webdav" << "dav.example.com"
                                << "/remote.php/My Files";
    QTest::newRow("webdav text that is no URL") << "not a url" << "webdav" << "" << "not a url";
}

void TestMountOrigins::parsesMountSources() {
    QFETCH(QString, source);
    QFETCH(QString, type);
    QFETCH(QString, server);
    QFETCH(QString, share);
    // The parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(parseMountSource(source, type), (MountSource{server, share}));
}

void TestMountOrigins::displaysServers_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("bare");
    QTest::addColumn<QString>("display");
    // The suffix is matched without regard to case, while the remaining name keeps its own
    // capitals.
    QTest::newRow("service suffix in capitals") << "NAS._SMB._TCP.LOCAL" << "NAS" << "NAS / Share";
    QTest::newRow("local suffix") << "nas.local" << "nas" << "nas / Share";
    QTest::newRow("file-sharing suffix") << "Mac._afpovertcp._tcp.local" << "Mac" << "Mac / Share";
    // When the suffix is the whole name, nothing is left of the server, and the display drops the
    // " / " along with it.
    QTest::newRow("suffix alone") << ".local" << "" << "Share";
    // Only particular suffixes are cut; a name is not simply ended at its first dot.
    QTest::newRow("public name whole") << "files.example.com" << "files.example.com" << "files.example.com / Share";
    QTest::newRow("empty") << "" << "" << "Share";
}

void TestMountOrigins::displaysServers() {
    QFETCH(QString, server);
    QFETCH(QString, bare);
    QFETCH(QString, display);
    QCOMPARE(bareServerName(server), bare);
    QCOMPARE(serverDisplayName(MountOrigin{server, "Share", "/p"}), display);
}

void TestMountOrigins::shortDisplayStrings_data() {
    QTest::addColumn<Endpoint>("endpoint");
    QTest::addColumn<QString>("expected");
    // Only the last two components of a local path are shown.
    QTest::newRow("four components") << localEndpoint("/Users/me/Sync/Photos") << "Sync/Photos";
    QTest::newRow("one component") << localEndpoint("/data") << "data";
    QTest::newRow("root") << localEndpoint("/") << "/";
    Endpoint sftp = localEndpoint("");
    sftp.type = EndpointType::sftp;
    sftp.sftpHost = "nas.example.com";
    // Each row stores a copy of the endpoint, so the changes made to it below do not reach rows
    // already added. Here the host is cut at its first dot and the empty path shows as "/".
    QTest::newRow("dotted host, empty path") << sftp << "nas:/";
    sftp.sftpHost = "192.168.1.5";
    sftp.path = "/data";
    QTest::newRow("IPv4 host") << sftp << "192:/data";
    sftp.sftpHost.reset();
    QTest::newRow("no host") << sftp << "?:/data";
    Endpoint smb = localEndpoint("docs");
    smb.type = EndpointType::smb;
    smb.smbServer = "nas";
    smb.smbShare = "Share";
    // The share stands in front of the path and the server "nas" is not shown.
    QTest::newRow("SMB with a one-component path") << smb << "Share/docs";
    Endpoint rclone = localEndpoint("bucket/dir");
    rclone.type = EndpointType::rclone;
    rclone.rcloneRemote = "s3";
    // The expected text is taken from displayString itself, so this row checks that both agree and
    // not a fixed spelling.
    QTest::newRow("rclone") << rclone << rclone.displayString();
}

void TestMountOrigins::shortDisplayStrings() {
    QFETCH(Endpoint, endpoint);
    QFETCH(QString, expected);
    QCOMPARE(shortDisplayString(endpoint), expected);
}

void TestMountOrigins::findsTheShareBehindAPath() {
    TestHome home;
    QDir().mkpath(home.file("mnt/share"));
    // The folder must exist by now, because canonicalFilePath returns an empty string for a
    // missing one.
    const QString mountPoint = QFileInfo(home.file("mnt/share")).canonicalFilePath();
    const QString cifs = writeMountTable(home.file("cifs"), home.path(), mountPoint, "cifs",
                                         "//bob@nas._smb._tcp.local/Share");
    // "gone/deeper" was never created, yet the share mounted above it must be found. The origin
    // keeps the path as it was passed in, tilde included.
    const std::optional<MountOrigin> origin = mountOriginForPath("~/mnt/share/gone/deeper", cifs);
    QCOMPARE(origin, (MountOrigin{"nas._smb._tcp.local", "Share", "~/mnt/share/gone/deeper"}));
    // An ext4 file system mounted at the root covers the path but is no network share, so there is
    // no origin.
    const QString local = writeMountTable(home.file("ext4"), home.path(), "/", "ext4", "/dev/vda");
    QVERIFY(!mountOriginForPath(home.path(), local));
    QVERIFY(!mountOriginForPath("relative/path", cifs));
    QVERIFY(!mountOriginForPath("", cifs));
}

void TestMountOrigins::keepsTheFirstKnownOriginPerFolder() {
    TestHome home;
    const MountOrigin first{"nas", "A", "~/Docs"};
    // The same folder as "~/Docs", spelled in full and with a trailing slash, so both must fall on
    // one key.
    const MountOrigin second{"other", "B", home.path() + "/Docs/"};
    const Endpoint sftp = [] {
        Endpoint endpoint = localEndpoint("/remote");
        endpoint.type = EndpointType::sftp;
        return endpoint;
    }();
    const KnownMountOrigins known = knownMountOrigins(
        {jobWith(localEndpoint("~/Docs", first), sftp), jobWith(localEndpoint(home.path() + "/Docs/", second), sftp)});
    QCOMPARE(known.size(), 1);
    // The key is the expanded path without the trailing slash, and the job listed first wins over
    // the later one.
    QCOMPARE(known.value(home.path() + "/Docs"), first);
}

void TestMountOrigins::fillsOnlyLocalEndpointsWithoutAValidOrigin() {
    TestHome home;
    const MountOrigin known{"nas", "Known", "/srv/known"};
    const MountOrigin kept{"nas", "Kept", "/srv/kept"};
    // Its path equals a key of the known origins, so only its type keeps it from being filled.
    Endpoint smb = localEndpoint("/srv/known");
    smb.type = EndpointType::smb;
    SyncJob job = jobWith(localEndpoint("/srv/known"), localEndpoint("/srv/kept", kept));
    // The stale origin was recorded for "/elsewhere" while its endpoint points at the home folder,
    // and this mismatch makes it invalid.
    job.pairs.append(jobWith(smb, localEndpoint(home.path(), MountOrigin{"nas", "Stale", "/elsewhere"})).pairs.first());
    // The table offers no share at all, so the origin for "/srv/known" can come only from the map
    // passed in.
    const QString table = writeMountTable(home.file("ext4"), home.path(), "/", "ext4", "/dev/vda");
    const SyncJob filled = fillMissingMountOrigins(job, {{"/srv/known", known}}, table);
    QCOMPARE(filled.pairs[0].source.mountOrigin, std::optional(known));
    QCOMPARE(filled.pairs[0].target.mountOrigin, std::optional(kept));
    QCOMPARE(filled.pairs[1].source.mountOrigin, std::nullopt);  // SMB sides are left alone
    QCOMPARE(filled.pairs[1].target.mountOrigin, std::nullopt);  // no share there: the stale origin goes
}

void TestMountOrigins::adoptsOnlyForTheSamePath() {
    const MountOrigin origin{"nas", "Share", "/srv/a"};
    // The trailing slash must not count as a different path. The call returns true because the
    // origin was taken over.
    Endpoint stored = localEndpoint("/srv/a/");
    QVERIFY(adoptMountOrigin(stored, localEndpoint("/srv/a", origin)));
    QCOMPARE(stored.mountOrigin, std::optional(origin));
    Endpoint edited = localEndpoint("/srv/b");
    QVERIFY(!adoptMountOrigin(edited, localEndpoint("/srv/a", origin)));
    QVERIFY(!edited.mountOrigin);
    // The paths match here, but an origin already present is not replaced, and the call reports
    // false.
    Endpoint alreadyKnown = localEndpoint("/srv/a", MountOrigin{"other", "X", "/srv/a"});
    QVERIFY(!adoptMountOrigin(alreadyKnown, localEndpoint("/srv/a", origin)));
    QCOMPARE(alreadyKnown.mountOrigin->server, QString("other"));
}

// Provides a main without a GUI application, so the tests need no display. The .moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMountOrigins)
#include "TestMountOrigins.moc"
