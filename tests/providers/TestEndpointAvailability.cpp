/*
 * Checks how the code decides that a local sync folder can be used: whether the volume it lies on
 * is present, whether the share recorded for it is the one mounted now, and whether a missing
 * share can be requested and waited for. init() builds a temporary home with a share folder, a
 * mount table file and a share list for each case. Cases that depend on mounts pass the table's
 * path to the code under test, so rewriting that file stands for mounting a share. The share list
 * is looked up through the home folder instead, so the home has to exist first.
 */
#include "EndpointFixtures.h"

#include "model/Texts.h"
#include "providers/EndpointAvailability.h"
#include "providers/MountOrigins.h"
#include "providers/TolvarenShares.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace ordel;
using namespace ordel::test;

namespace {

// One server has a mount point under the home folder, one an absolute mount point and one no
// shares. A share's folder is its mount point plus its name: "Share" at "~/Shares" lies at
// ~/Shares/Share.
const QByteArray shareList = R"({"servers": [
    {"name": "Office NAS", "hostname": "nas.local", "shares": [{"name": "Share", "mountPoint": "~/Shares"}]},
    {"name": "Backup", "hostname": "other-host", "shares": [{"name": "Data", "mountPoint": "/srv/backup"}]},
    {"name": "Empty", "hostname": "empty", "shares": []}
]})";

} // namespace

class TestEndpointAvailability : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Destroys the home before the next init() builds another; assigning over it there would
    // construct the new one first and destroy the old one afterwards.
    void cleanup() { home_.reset(); }

    void remoteSidesAreNeverChecked();
    void missingVolumeComesFirst();
    void mntCountsOnlyMountPointsOfTheFstab_data();
    void mntCountsOnlyMountPointsOfTheFstab();
    void comparesRecordedAndCurrentShares_data();
    void comparesRecordedAndCurrentShares();
    void reportsEachMessageOnce();
    void findsSharesInTheSiblingList_data();
    void findsSharesInTheSiblingList();
    void unreadableShareListFindsNothing();
    void requestsMountThroughTheUrlHandler();
    void mountMissingSharesWithNothingToRequestReturnsAtOnce();
    void mountMissingSharesWaitsForTheShare();
    void mountMissingSharesEndsAtTheTimeoutOrWhenCancelled();

private:
    /// Writes the mount table: the test folder's device mounted as `type` from `source`.
    void mountAs(const QString& type, const QString& source) {
        writeMountTable(table_, home_->path(), shareFolder_, type, source);
    }
    // The recorded host has its service-discovery suffix, while the messages expected below say
    // "nas / Share", so the suffix is dropped for comparing and for display.
    Endpoint shareSide(const QString& below = "docs") const {
        const QString path = shareFolder_ + "/" + below;
        return makeEndpoint(EndpointType::local, path, MountOrigin{"nas._smb._tcp.local", "Share", path});
    }

    std::unique_ptr<TestHome> home_;
    QString table_;
    QString shareFolder_;
};

// Starts every case unmounted: the share folder exists, but on a plain ext4 disk. A case that
// needs the share has to call mountAs() itself.
void TestEndpointAvailability::init() {
    home_ = std::make_unique<TestHome>();
    // canonicalFilePath() resolves links in the home's path and gives an empty string for a
    // missing path, so the home must already be on the disk.
    shareFolder_ = QFileInfo(home_->path()).canonicalFilePath() + "/Shares/Share";
    QDir().mkpath(shareFolder_);
    table_ = home_->file("mountinfo");
    mountAs("ext4", "/dev/vda");
    writeFile(home_->file(".config/tolvaren/config.json"), shareList);
}

// The first two sides use a path and an origin that give an error for a local side in the next
// case, so the type alone lets them pass. The third is local, but its folder exists and it has no
// recorded share to compare.
void TestEndpointAvailability::remoteSidesAreNeverChecked() {
    const MountOrigin origin{"nas", "Share", "/Volumes/Gone/x"};
    QVERIFY(!checkEndpointAvailability(makeEndpoint(EndpointType::sftp, "/Volumes/Gone/x", origin), table_));
    QVERIFY(!checkEndpointAvailability(makeEndpoint(EndpointType::rclone, "/Volumes/Gone/x", origin), table_));
    QVERIFY(!checkEndpointAvailability(makeEndpoint(EndpointType::local, home_->path()), table_));
}

// Here the volume is gone and the recorded share is not mounted either; the volume is what gets
// reported. The message names the volume and not the whole path, so /Volumes/Gone/x gives
// /Volumes/Gone.
void TestEndpointAvailability::missingVolumeComesFirst() {
    const MountOrigin origin{"nas", "Share", "/Volumes/Gone/x"};
    QCOMPARE(checkEndpointAvailability(makeEndpoint(EndpointType::local, "/Volumes/Gone/x", origin), table_),
             localized("error.volume.missing %@", {"/Volumes/Gone"}));
    // Volumes under /media lie one level deeper, below the user's name, so USER has to match the
    // path for /media/alice/Stick to be found.
    qputenv("USER", "alice");
    QCOMPARE(checkEndpointAvailability(makeEndpoint(EndpointType::local, "/media/alice/Stick/photos"), table_),
             localized("error.volume.missing %@", {"/media/alice/Stick"}));
    // The parent folder alone names no volume, so nothing counts as missing even where /Volumes
    // does not exist.
    QVERIFY(!checkEndpointAvailability(makeEndpoint(EndpointType::local, "/Volumes"), table_));
}

// An empty second column means that no volume is reported. A folder under /mnt may be an ordinary
// one, so the path alone decides nothing there.
void TestEndpointAvailability::mntCountsOnlyMountPointsOfTheFstab_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("missing");
    QTest::newRow("a plain folder under /mnt") << "/mnt/scratch/work" << "";
    QTest::newRow("an fstab mount point not mounted") << "/mnt/backup/photos" << "/mnt/backup";
    QTest::newRow("the mount point itself") << "/mnt/backup" << "/mnt/backup";
    QTest::newRow("a blank in the mount point") << "/mnt/My Share/docs" << "/mnt/My Share";
    // A mount point matches whole path components: /mnt/backup is a textual prefix of this path
    // but does not hold it.
    QTest::newRow("a longer name beside a mount point") << "/mnt/backupextra/x" << "";
    // The mount point is two levels below /mnt; cutting the path after one level would wrongly
    // give /mnt/pool.
    QTest::newRow("the deepest mount point holding the path") << "/mnt/pool/disk2/files" << "/mnt/pool/disk2";
    QTest::newRow("a commented-out entry") << "/mnt/old/x" << "";
    QTest::newRow("a plain folder under /mnt is never the root's folder") << "/mnt" << "";
}

void TestEndpointAvailability::mntCountsOnlyMountPointsOfTheFstab() {
    QFETCH(QString, path);
    QFETCH(QString, missing);
    const QString fstab = home_->file("fstab");
    // The entries cover the syntax a reader of fstab meets: \040 is the escape for a blank, fields
    // may be split by tabs, a line may start with one, and a mount point may end in a slash that
    // the result drops. The entry for / holds every path but must not be reported for
    // /mnt/scratch.
    writeFile(fstab, "# /etc/fstab: static file system information.\n"
                     "UUID=0a1b2c3d-0000-4000-8000-000000000001 /               ext4    errors=remount-ro 0 1\n"
                     "UUID=0a1b2c3d-0000-4000-8000-000000000002 /mnt/backup     ext4    defaults,noauto   0 2\n"
                     "//nas/share   /mnt/My\\040Share   cifs  credentials=/root/.smb,noauto  0 0\n"
                     "\t/dev/sdc1\t/mnt/pool/disk2/\text4\tdefaults\t0\t2\n"
                     "#/dev/sdd1 /mnt/old ext4 defaults 0 2\n"
                     "proc /proc proc defaults 0 0\n");
    const std::optional<QString> found = missingVolumePath(makeEndpoint(EndpointType::local, path), fstab);
    QCOMPARE(found.value_or(QString()), missing);
}

void TestEndpointAvailability::comparesRecordedAndCurrentShares_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expectedKey");
    QTest::addColumn<QString>("current");
    // Both hosts reduce to "nas", the user before the @ is ignored, and "share" equals "Share"
    // whatever the case.
    QTest::newRow("same share, other suffix and case") << "cifs" << "//bob@NAS.LOCAL/share" << "" << "";
    QTest::newRow("other share of the server") << "cifs" << "//nas/Other" << "error.mount.other %@ %@ %@"
                                               << "nas / Other";
    QTest::newRow("no share mounted") << "ext4" << "/dev/vda" << "error.mount.missing %@ %@" << "";
}

void TestEndpointAvailability::comparesRecordedAndCurrentShares() {
    QFETCH(QString, type);
    QFETCH(QString, source);
    QFETCH(QString, expectedKey);
    QFETCH(QString, current);
    mountAs(type, source);
    const Endpoint side = shareSide();
    const std::optional<QString> message = checkEndpointAvailability(side, table_);
    // The rows pick one of three outcomes: no key expects no error, a key without a current share
    // expects the two-argument message, and otherwise the mounted share comes before the recorded
    // one in the arguments.
    if (expectedKey.isEmpty())
        QCOMPARE(message, std::nullopt);
    else if (current.isEmpty())
        QCOMPARE(message, localized(expectedKey, {side.path, "nas / Share"}));
    else
        QCOMPARE(message, localized(expectedKey, {side.path, current, "nas / Share"}));
}

// Each faulty side occurs in two pairs, yet gives one message. The order is that of first
// appearance: the share from the first pair, then the volume from the second.
void TestEndpointAvailability::reportsEachMessageOnce() {
    const Endpoint missing = shareSide();
    const Endpoint volume = makeEndpoint(EndpointType::local, "/Volumes/Gone/x");
    const Endpoint fine = makeEndpoint(EndpointType::local, home_->path());
    QCOMPARE(endpointAvailabilityErrors({pairOf(missing, fine), pairOf(volume, missing), pairOf(fine, volume)}, table_),
             (QStringList{localized("error.mount.missing %@ %@", {missing.path, "nas / Share"}),
                          localized("error.volume.missing %@", {"/Volumes/Gone"})}));
}

void TestEndpointAvailability::findsSharesInTheSiblingList_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("siblingServer");
    QTest::newRow("subfolder of the share folder") << "nas._smb._tcp.local" << "share" << "~/Shares/Share/a/b"
                                                   << "Office NAS";
    QTest::newRow("the share folder itself") << "NAS" << "Share" << "~/Shares/Share" << "Office NAS";
    // The path must be the share folder itself or go on with a slash after it.
    QTest::newRow("same letters, no slash") << "nas" << "Share" << "~/Shares/ShareMore" << "";
    // This server's hostname is "other-host", so only its display name can match here.
    QTest::newRow("server known by its name") << "Backup" << "DATA" << "/srv/backup/Data/x" << "Backup";
    QTest::newRow("another folder") << "nas" << "Share" << "/elsewhere" << "";
    QTest::newRow("unknown share") << "nas" << "Music" << "~/Shares/Music" << "";
}

void TestEndpointAvailability::findsSharesInTheSiblingList() {
    QFETCH(QString, server);
    QFETCH(QString, share);
    QFETCH(QString, path);
    QFETCH(QString, siblingServer);
    const auto origin = TolvarenShares::originOfMount(server, share, path);
    QCOMPARE(origin.has_value(), !siblingServer.isEmpty());
    if (origin)
        QCOMPARE(origin->first, siblingServer);
}

// Each broken list gives no result and no exception. In the first one the name, share and folder
// all fit, but the server has no hostname, which is enough to pass over it.
void TestEndpointAvailability::unreadableShareListFindsNothing() {
    writeFile(home_->file(".config/tolvaren/config.json"),
              R"({"servers": [{"name": "Office NAS", "shares": [{"name": "Share", "mountPoint": "~/Shares"}]}]})");
    QVERIFY(!TolvarenShares::originOfMount("Office NAS", "Share", "~/Shares/Share"));
    writeFile(home_->file(".config/tolvaren/config.json"), "not json");
    QVERIFY(!TolvarenShares::originOfMount("nas", "Share", "~/Shares/Share"));
    QFile::remove(home_->file(".config/tolvaren/config.json"));
    QVERIFY(!TolvarenShares::originOfMount("nas", "Share", "~/Shares/Share"));
}

void TestEndpointAvailability::requestsMountThroughTheUrlHandler() {
    // A stand-in URL handler that records the one argument it is given.
    const QString bin = home_->file("bin");
    const QString received = home_->file("received-url");
    // The script writes the argument count and the first argument to a side file and then renames
    // it. The rename shows the file only once it is whole, so the wait below cannot read half of
    // it.
    writeFile(bin + "/xdg-open", QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                                     .arg(received)
                                     .toUtf8());
    QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    // The folder goes first so that this xdg-open is found before an installed one. PATH is put
    // back right after the request, so the handler must have been looked up by then.
    qputenv("PATH", bin.toUtf8() + ":" + savedPath);
    TolvarenShares::requestMount("Office NAS & Co", "My Share=1");
    qputenv("PATH", savedPath);
    // The handler is a process of its own and may finish after requestMount() has returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(received), 10000);
    // The leading 1 shows that the URL arrived as a single argument. Blank, & and = inside the
    // names are encoded, so they cannot split the query into other parameters.
    QCOMPARE(readFile(received), QByteArray("1|tolvaren://mount?server=Office%20NAS%20%26%20Co&share=My%20Share%3D1"));
}

// Covers the reasons to request nothing: a remote type, no recorded origin, a share the list does
// not know, and a share that is already mounted.
void TestEndpointAvailability::mountMissingSharesWithNothingToRequestReturnsAtOnce() {
    int requests = 0;
    const auto count = [&](const QString&, const QString&) { ++requests; };
    Endpoint sftp = shareSide();
    sftp.type = EndpointType::sftp;
    const Endpoint withoutOrigin = makeEndpoint(EndpointType::local, shareFolder_ + "/docs");
    Endpoint unknownShare = shareSide();
    unknownShare.mountOrigin->share = "Music";
    QCOMPARE(mountMissingShares({pairOf(sftp, withoutOrigin), pairOf(unknownShare, sftp)}, 60, {}, count, table_),
             QStringList{});
    mountAs("cifs", "//nas/Share");
    QCOMPARE(mountMissingShares({pairOf(shareSide(), sftp)}, 60, {}, count, table_), QStringList{});
    QCOMPARE(requests, 0);
}

// The table changes on a second thread during the call, so the wait has to read it repeatedly.
// Both sides lie on one share, which gives one request and one result. The request uses the list's
// server name, "Office NAS", while the result uses the recorded host, "nas".
void TestEndpointAvailability::mountMissingSharesWaitsForTheShare() {
    QList<std::pair<QString, QString>> requests;
    const auto record = [&](const QString& server, const QString& share) { requests.append({server, share}); };
    std::jthread mounter([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        mountAs("cifs", "//bob@nas._smb._tcp.local/Share");
    });
    const QStringList waited =
        mountMissingShares({pairOf(shareSide("docs"), shareSide("photos"))}, 60, {}, record, table_);
    QCOMPARE(waited, QStringList{"nas / Share"});
    QCOMPARE(requests, (QList<std::pair<QString, QString>>{{"Office NAS", "Share"}}));
    // Passes only once the mounter has written the table, so the call did not return ahead of the
    // mount.
    QVERIFY(!checkEndpointAvailability(shareSide(), table_));
}

// Nothing mounts the share here: the first call runs out of time, and the second is cancelled long
// before its limit. Both return the same list as a successful wait, so the result tells what was
// waited for and not whether it arrived.
void TestEndpointAvailability::mountMissingSharesEndsAtTheTimeoutOrWhenCancelled() {
    const auto ignore = [](const QString&, const QString&) {};
    QCOMPARE(mountMissingShares({pairOf(shareSide(), shareSide())}, 0.6, {}, ignore, table_),
             QStringList{"nas / Share"});
    std::stop_source stop;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    QCOMPARE(mountMissingShares({pairOf(shareSide(), shareSide())}, 600, stop.get_token(), ignore, table_),
             QStringList{"nas / Share"});
}

QTEST_GUILESS_MAIN(TestEndpointAvailability)
#include "TestEndpointAvailability.moc"
