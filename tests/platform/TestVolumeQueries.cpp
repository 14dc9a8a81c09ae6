/*
 * Checks the parsing of mount tables and the volume queries built on it. Several tests write a
 * sample table in the mountinfo format, filled with the device number of the temporary folder
 * dir_, and pass its path to the function under test, so the answer comes from the sample and not
 * from the machine. The remaining tests work on plain values or ask the running system.
 */
#include "platform/VolumeQueries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace ordel;

namespace {

/// The "major:minor" text of the device holding a path.
QString deviceOf(const QString& path) {
    // Zeroed, so that a failed stat gives "0:0" and not random numbers.
    struct stat status {};
    stat(QFile::encodeName(path).constData(), &status);
    return QStringLiteral("%1:%2").arg(major(status.st_dev)).arg(minor(status.st_dev));
}

QString mountLine(int id, const QString& device, const QString& mountPoint, const QString& type, const QString& source) {
    // The lone dash ends the optional fields, here shared:1, and type and source follow it. The
    // second arg call fills its four places at once, so a percent sign in one value is not taken
    // for a place marker. Values go in as given: a blank in a mount point must already be written
    // as \040.
    return QStringLiteral("%1 1 %2 / %3 rw,relatime shared:1 - %4 %5 rw\n").arg(id).arg(device, mountPoint, type, source);
}

} // namespace

class TestVolumeQueries : public QObject {
    Q_OBJECT
private slots:
    void decodesOctalEscapes_data();
    void decodesOctalEscapes();
    void parsesMountInfoLines();
    void matchesByDeviceNotByPrefix();
    void prefersTheMountHoldingThePath();
    void mapsNetworkTypeNames_data();
    void mapsNetworkTypeNames();
    void tellsCaseInsensitiveAndNetworkVolumes();
    void recognisesNetworkVolumesFromMountInfo_data();
    void recognisesNetworkVolumesFromMountInfo();
    void answersUnknownVolumeUuid();
    void listsVolumeRoots();

private:
    // Reuses one file name, so a new table overwrites the last one. Use a returned path before the
    // next call.
    QString writeTable(const QString& content) {
        const QString path = dir_.filePath("mountinfo");
        QFile file(path);
        // QVERIFY cannot be used in a function that returns a value, hence the hard stop.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the sample table");
        file.write(content.toUtf8());
        return path;
    }
    QTemporaryDir dir_;
};

void TestVolumeQueries::decodesOctalEscapes_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("decoded");
    // The doubled backslash puts the four characters \040 into the field; octal 40 is 32, the
    // blank.
    QTest::newRow("blank") << QByteArray("/mnt/My\\040Share") << "/mnt/My Share";
    QTest::newRow("tab and newline") << QByteArray("a\\011b\\012c") << "a\tb\nc";
    // Octal 134 is 64 + 24 + 4 = 92, the backslash itself, which must not start another escape.
    QTest::newRow("backslash") << QByteArray("x\\134y") << "x\\y";
    // The bytes C3 A9 become the single character U+00E9.
    QTest::newRow("UTF-8 bytes pass through") << QByteArray("/media/caf\xc3\xa9") << "/media/caf\u00e9";
    // Two digits do not make an escape, so the text is kept as it stands.
    QTest::newRow("short escape stays") << QByteArray("end\\04") << "end\\04";
    QTest::newRow("plain") << QByteArray("/") << "/";
}

void TestVolumeQueries::decodesOctalEscapes() {
    QFETCH(QByteArray, field);
    QFETCH(QString, decoded);
    QCOMPARE(decodeMountInfoField(field), decoded);
}

void TestVolumeQueries::parsesMountInfoLines() {
    // The lines carry one, none and two optional fields before the dash, so type and source cannot
    // be found by counting columns from the start.
    const QByteArray table = "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
                             "37 35 0:52 / /mnt/nas\\040one rw - cifs //bob@nas/My\\040Share rw\n"
                             "malformed line\n"
                             "38 35 0:53 / /x rw shared:2 master:3 - nfs4 server:/export rw\n";
    const QList<MountEntry> entries = parseMountInfo(table);
    // Four lines give three entries: the malformed one is dropped and the line after it is still
    // read.
    QCOMPARE(entries.size(), 3);
    // The text 98:0 is major and minor number, compared here in the packed form that stat also
    // reports.
    QCOMPARE(entries[0].device, makedev(98, 0));
    QCOMPARE(entries[0].root, QString("/mnt1"));
    QCOMPARE(entries[0].mountPoint, QString("/mnt2"));
    QCOMPARE(entries[0].type, QString("ext3"));
    QCOMPARE(entries[0].source, QString("/dev/root"));
    QCOMPARE(entries[1].mountPoint, QString("/mnt/nas one"));
    QCOMPARE(entries[1].source, QString("//bob@nas/My Share"));
    QCOMPARE(entries[2].type, QString("nfs4"));
    QCOMPARE(entries[2].source, QString("server:/export"));
}

void TestVolumeQueries::matchesByDeviceNotByPrefix() {
    // The path's own prefix is listed as a mount of another device: it must not win.
    const QString table = writeTable(mountLine(1, "0:9999", dir_.path(), "cifs", "//nas/wrong")
                                     + mountLine(2, deviceOf(dir_.path()), "/some\\040where", "ext4", "/dev/vda"));
    // This path does not exist, so the device has to come from its nearest existing parent, dir_.
    const std::optional<MountEntry> entry = mountEntryForPath(dir_.filePath("missing/deeper"), table);
    QVERIFY(entry);
    QCOMPARE(entry->mountPoint, QString("/some where"));
    QCOMPARE(entry->type, QString("ext4"));
    // The root is a prefix of the path, but its device differs, so there is no answer instead of a
    // wrong one.
    QVERIFY(!mountEntryForPath(dir_.path(), writeTable(mountLine(1, "0:9999", "/", "ext4", "x"))));
}

void TestVolumeQueries::prefersTheMountHoldingThePath() {
    const QString device = deviceOf(dir_.path());
    // The table lists the real location, which differs from dir_.path() when the temporary folder
    // is reached through a link.
    const QString real = QFileInfo(dir_.path()).canonicalFilePath();
    // Both lines name the same device, as a bind mount does. The tie goes to the mount point that
    // holds the path.
    const QString table = writeTable(mountLine(1, device, real, "cifs", "//nas/share")
                                     + mountLine(2, device, "/bind/elsewhere", "ext4", "/dev/vda"));
    QCOMPARE(mountEntryForPath(dir_.path(), table)->source, QString("//nas/share"));
}

void TestVolumeQueries::mapsNetworkTypeNames_data() {
    QTest::addColumn<QString>("kernelType");
    QTest::addColumn<QString>("name");
    QTest::newRow("nfs") << "nfs" << "nfs";
    // Protocol versions fold into one name, as smb3 does into cifs below.
    QTest::newRow("nfs4") << "nfs4" << "nfs";
    QTest::newRow("cifs") << "cifs" << "cifs";
    QTest::newRow("smb3") << "smb3" << "cifs";
    QTest::newRow("smbfs") << "smbfs" << "smbfs";
    QTest::newRow("davfs") << "davfs" << "webdav";
    // Different FUSE file systems share this one name.
    QTest::newRow("sshfs") << "fuse.sshfs" << "macfuse";
    QTest::newRow("rclone mount") << "fuse.rclone" << "macfuse";
    // An empty name stands for a local file system.
    QTest::newRow("ext4 is local") << "ext4" << "";
    QTest::newRow("tmpfs is local") << "tmpfs" << "";
}

void TestVolumeQueries::mapsNetworkTypeNames() {
    QFETCH(QString, kernelType);
    QFETCH(QString, name);
    QCOMPARE(networkFileSystemName(kernelType), name);
}

void TestVolumeQueries::tellsCaseInsensitiveAndNetworkVolumes() {
    const QString device = deviceOf(dir_.path());
    const QString fat = writeTable(mountLine(1, device, "/", "vfat", "/dev/sdb1"));
    // The folder does not exist yet, so the query must also work for a target still to be created.
    QVERIFY(isCaseInsensitiveFileSystem(dir_.filePath("new/folder"), fat));
    // The two answers are independent: vfat ignores case but is local, while smb3 below does both.
    QVERIFY(!isNetworkVolume(dir_.path(), fat));
    const QString smb = writeTable(mountLine(1, device, "/", "smb3", "//nas/share"));
    QVERIFY(isCaseInsensitiveFileSystem(dir_.path(), smb));
    QVERIFY(isNetworkVolume(dir_.path(), smb));
    const QString ext4 = writeTable(mountLine(1, device, "/", "ext4", "/dev/vda"));
    QVERIFY(!isCaseInsensitiveFileSystem(dir_.path(), ext4));
    QVERIFY(!isNetworkVolume(dir_.path(), ext4));
    QVERIFY(!isNetworkVolume(dir_.path()));  // the live table: the test folder is local
}

void TestVolumeQueries::recognisesNetworkVolumesFromMountInfo_data() {
    // Lines as the kernel writes them; the device number is put in by the test.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("network");
    QTest::newRow("GVFS share") << "36 29 DEV / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:19 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000,group_id=1000" << true;
    QTest::newRow("9p share of a virtual machine") << "40 1 DEV / /mnt/host rw,relatime - 9p hostshare rw,cache=none,access=client,trans=virtio" << true;
    QTest::newRow("CephFS") << "41 1 DEV / /mnt/ceph rw,relatime - ceph 10.0.0.1:6789:/ rw,name=admin,acl" << true;
    QTest::newRow("CephFS through FUSE") << "42 1 DEV / /mnt/cephfuse rw,relatime - fuse.ceph-fuse ceph-fuse rw,user_id=0,group_id=0" << true;
    QTest::newRow("GlusterFS") << "43 1 DEV / /mnt/gluster rw,relatime - fuse.glusterfs server1:/volume rw,user_id=0,group_id=0,default_permissions,allow_other,max_read=131072" << true;
    QTest::newRow("AFS") << "44 1 DEV / /afs rw,relatime shared:30 - afs AFS rw" << true;
    QTest::newRow("S3 bucket") << "45 1 DEV / /mnt/bucket rw,nosuid,nodev,relatime - fuse.s3fs s3fs rw,user_id=0,group_id=0" << true;
    QTest::newRow("NFS 4") << "46 1 DEV / /mnt/nfs rw,relatime - nfs4 nas:/export rw,vers=4.2" << true;
    // This row and the next also go through FUSE, so a type starting with fuse is not enough to
    // call a volume remote.
    QTest::newRow("document portal is local") << "47 29 DEV / /run/user/1000/doc rw,nosuid,nodev,relatime - fuse.portal portal rw,user_id=1000,group_id=1000" << false;
    QTest::newRow("NTFS through FUSE is local") << "48 1 DEV / /mnt/win rw,relatime - fuseblk /dev/sdb1 rw,user_id=0,group_id=0,allow_other" << false;
    QTest::newRow("ext4 is local") << "49 1 DEV / / rw,relatime shared:1 - ext4 /dev/vda1 rw" << false;
}

void TestVolumeQueries::recognisesNetworkVolumesFromMountInfo() {
    QFETCH(QString, line);
    QFETCH(bool, network);
    // The device number links the line to the test folder; the mount points in the rows need not
    // hold it. The replacement works in place, hence the copy of the line.
    const QString table = writeTable(QString(line).replace("DEV", deviceOf(dir_.path())) + "\n");
    QCOMPARE(isNetworkVolume(dir_.path(), table), network);
}

void TestVolumeQueries::answersUnknownVolumeUuid() {
    // The proc file system lies on no block device, so there is no UUID to find and the answer is
    // the question mark.
    QCOMPARE(volumeUuidForPath("/proc"), QString("?"));
    const QString uuid = volumeUuidForPath(dir_.path());
    // The result depends on the machine: either no UUID is known, or it must be one the system
    // lists.
    QVERIFY2(uuid == "?" || QFileInfo::exists("/dev/disk/by-uuid/" + uuid), qPrintable(uuid));
}

void TestVolumeQueries::listsVolumeRoots() {
    // Two of the roots contain the user name, so it is fixed here to make the list predictable.
    qputenv("USER", "alice");
    QCOMPARE(volumeRoots(), (QStringList{"/Volumes", "/media/alice", "/run/media/alice", "/mnt"}));
}

QTEST_GUILESS_MAIN(TestVolumeQueries)
#include "TestVolumeQueries.moc"
