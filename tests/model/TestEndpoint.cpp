// Derived values of an endpoint: location text, host label, local path, recorded mount origin.
#include "model/Endpoint.h"
#include "model/PathText.h"

#include <QDir>
#include <QTest>

using namespace ordel;

namespace {

// Each call draws a new random id, so two endpoints built with equal arguments still differ in
// that field.
Endpoint endpointOf(EndpointType type, const QString& path) {
    Endpoint endpoint;
    endpoint.id = QUuid::createUuid();
    endpoint.type = type;
    endpoint.path = path;
    return endpoint;
}

// The optionals are passed through untouched, so a row can tell an unset user (nullopt) from one
// that is set but empty. The fixed path "/data" is the tail of every expected sftp display text.
Endpoint sftp(std::optional<QString> host, std::optional<qint64> port, std::optional<QString> user) {
    Endpoint endpoint = endpointOf(EndpointType::sftp, "/data");
    endpoint.sftpHost = host;
    endpoint.sftpPort = port;
    endpoint.sftpUsername = user;
    return endpoint;
}

// The path "photos" is relative on purpose of the mount point rows: localPath() has to join it to
// the mount point with a separator.
Endpoint smb(std::optional<QString> server, std::optional<QString> share, std::optional<QString> mountPoint) {
    Endpoint endpoint = endpointOf(EndpointType::smb, "photos");
    endpoint.smbServer = server;
    endpoint.smbShare = share;
    endpoint.smbMountPoint = mountPoint;
    return endpoint;
}

Endpoint rclone(std::optional<QString> remote) {
    Endpoint endpoint = endpointOf(EndpointType::rclone, "backup/2026");
    endpoint.rcloneRemote = remote;
    return endpoint;
}

} // namespace

class TestEndpoint : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs derivedTexts() once per row added here and reads the columns back by name and
    // type, so both must match the QFETCH calls there.
    void derivedTexts_data() {
        QTest::addColumn<Endpoint>("endpoint");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("localPath");
        const QString home = QDir::homePath();
        // The tilde is expanded in localPath() alone. The display text shows the path as it was
        // entered.
        QTest::newRow("local keeps the tilde in its display")
            << endpointOf(EndpointType::local, "~/Documents") << "~/Documents" << "local" << home + "/Documents";
        // QString() makes the user set but empty, which must not leave a stray "@" in the display.
        // The missing port becomes 22 in both texts.
        QTest::newRow("sftp without port or user") << sftp("nas", std::nullopt, QString()) << "sftp://nas:22/data"
                                                   << "nas:22" << "/data";
        QTest::newRow("sftp with user and port") << sftp("nas", 2222, "anna") << "sftp://anna@nas:2222/data"
                                                 << "nas:2222" << "/data";
        // A missing host is filled in differently: the display shows "?", while the label falls
        // back to the type name and still gets its port, giving "sftp:22".
        QTest::newRow("sftp without host") << sftp(std::nullopt, std::nullopt, std::nullopt) << "sftp://?:22/data"
                                           << "sftp:22" << "/data";
        // The server keeps its capital letter. The local path is the expanded mount point plus the
        // path: home + "/mnt" + "/photos".
        QTest::newRow("smb complete") << smb("Server", "share", "~/mnt") << "smb://Server/share/photos"
                                      << "Server" << home + "/mnt/photos";
        // An absent mount point counts as empty text but the separator stays, so "photos" turns
        // into the absolute path "/photos".
        QTest::newRow("smb without server, share, mount point")
            << smb(std::nullopt, std::nullopt, std::nullopt) << "smb://?/?/photos" << "smb" << "/photos";
        // A remote path has no local counterpart, so localPath() hands it back unchanged.
        QTest::newRow("rclone") << rclone("vault") << "vault:backup/2026" << "rclone:vault" << "backup/2026";
        QTest::newRow("rclone without remote") << rclone(std::nullopt) << "?:backup/2026" << "rclone:"
                                               << "backup/2026";
    }

    void derivedTexts() {
        QFETCH(Endpoint, endpoint);
        QFETCH(QString, display);
        QFETCH(QString, label);
        QFETCH(QString, localPath);
        QCOMPARE(endpoint.displayString(), display);
        QCOMPARE(endpoint.hostLabel(), label);
        QCOMPARE(endpoint.localPath(), localPath);
    }

    void validMountOrigin_data() {
        QTest::addColumn<QString>("endpointPath");
        QTest::addColumn<QString>("originPath");
        QTest::addColumn<bool>("valid");
        const QString home = QDir::homePath();
        // Both sides are standardized before they are compared: the tilde is expanded and the
        // trailing slash goes.
        QTest::newRow("tilde against absolute form") << "~/Documents/" << home + "/Documents" << true;
        // The doubled slash collapses, "./" vanishes and "a/.." cancels out, which leaves
        // "/mnt/share/b" on both sides.
        QTest::newRow("dot and doubled slashes") << "/mnt//share/./a/../b" << "/mnt/share/b/" << true;
        QTest::newRow("empty origin path") << "~/Documents" << "" << false;
        QTest::newRow("another folder") << "~/Documents" << home + "/Music" << false;
        QTest::newRow("letter case matters") << "/mnt/Share" << "/mnt/share" << false;
    }

    void validMountOrigin() {
        QFETCH(QString, endpointPath);
        QFETCH(QString, originPath);
        QFETCH(bool, valid);
        Endpoint endpoint = endpointOf(EndpointType::local, endpointPath);
        // This runs before an origin is assigned, so each row also proves that an endpoint without
        // one reports none.
        QVERIFY(!endpoint.validMountOrigin());
        endpoint.mountOrigin = MountOrigin{"nas", "share", originPath};
        QCOMPARE(endpoint.validMountOrigin().has_value(), valid);
    }

    void standardizedPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing slash") << "/a/b/" << "/a/b";
        QTest::newRow("root") << "/" << "/";
        // Nothing lies above the root, so the ".." is dropped.
        QTest::newRow("parent above root") << "/../a" << "/a";
        // "b/.." cancels out, but the leading ".." has no parent in the text to cancel against and
        // has to stay.
        QTest::newRow("relative parent kept") << "../a/./b/.." << "../a";
        // Empty text stays empty and does not become ".", so callers can still recognise an unset
        // path.
        QTest::newRow("empty") << "" << "";
    }

    void standardizedPaths() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(standardizedPath(path), expected);
    }

    void equalityIsExact() {
        Endpoint a = endpointOf(EndpointType::local, "/Data");
        Endpoint b = a;
        QCOMPARE(a, b);
        b.path = "/data";
        QVERIFY(a != b);
        // Starting again from a copy leaves the key path's letter case as the sole difference
        // between the two.
        b = a;
        b.sftpAuthMethod = SFTPAuth::keyFile("/k");
        a.sftpAuthMethod = SFTPAuth::keyFile("/K");
        QVERIFY(a != b);
        // The agent method takes no path, so a leftover one must not affect equality.
        a.sftpAuthMethod = SFTPAuth{SFTPAuth::Method::agent, "ignored"};
        b.sftpAuthMethod = SFTPAuth::agent();
        QCOMPARE(a, b);
        // Equal values must hash alike, or a QSet or QHash could hold both as separate entries.
        // The leftover path therefore has to stay out of the hash too.
        QCOMPARE(qHash(*a.sftpAuthMethod), qHash(*b.sftpAuthMethod));
    }

    void typeNames() {
        QCOMPARE(displayName(EndpointType::local), QStringLiteral("Local"));
        // The lookup is case-sensitive and answers nullopt for unknown text.
        QCOMPARE(endpointTypeFromString("SFTP"), std::nullopt);
        QCOMPARE(endpointTypeFromString("rclone"), std::optional(EndpointType::rclone));
    }
};

// The GUI-less main creates a QCoreApplication, so no display is needed. The .moc include after it
// is required because a Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestEndpoint)
#include "TestEndpoint.moc"
