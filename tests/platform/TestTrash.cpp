// Moves into the freedesktop Trash of a private home, with earlier trashed items in the way.

#include "TestHome.h"

#include "platform/FileNameCodec.h"
#include "platform/FreedesktopTrash.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace ordel;
using namespace ordel::test;

// Moves files with moveToFreedesktopTrash inside a private TestHome and inspects the result on
// disk. A trashed item lies in the files folder, and its record lies in info under the same name
// plus .trashinfo. One test puts earlier items or records in the way and checks which name is
// taken; the other follows a name that is not UTF-8 through the move.
class TestTrash : public QObject {
    Q_OBJECT

private slots:
    void takesTheFirstNameFreeForRecordAndItem_data() {
        QTest::addColumn<bool>("earlierItem");
        QTest::addColumn<bool>("earlierRecord");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("nothing trashed under the name") << false << false << "notes.txt";
        QTest::newRow("an earlier item with its record") << true << true << "notes.txt.2";
        QTest::newRow("an earlier item without a record") << true << false << "notes.txt.2";
        // An orphaned record blocks the name too: files/notes.txt is free here, but item and
        // record must share one name, so both move on to notes.txt.2.
        QTest::newRow("a record whose item is gone") << false << true << "notes.txt.2";
    }
    void takesTheFirstNameFreeForRecordAndItem() {
        QFETCH(bool, earlierItem);
        QFETCH(bool, earlierRecord);
        QFETCH(QString, expectedName);
        TestHome home;
        const QString trash = home.file(".local/share/Trash");
        if (earlierItem)
            writeFile(trash + "/files/notes.txt", "trashed last week");
        if (earlierRecord)
            writeFile(trash + "/info/notes.txt.trashinfo", "[Trash Info]\nPath=/elsewhere/notes.txt\n");
        // Harmless where the rows above already made the folders, and needed where they did not.
        QDir().mkpath(trash + "/files");
        QDir().mkpath(trash + "/info");
        // Sets mode 0700 whatever the umask gave the new folder.
        QFile::setPermissions(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString item = home.file("work/notes.txt");
        writeFile(item, "trashed today");

        QCOMPARE(moveToFreedesktopTrash(item), 0);

        QVERIFY(!QFile::exists(item));
        QCOMPARE(readFile(trash + "/files/" + expectedName), QByteArray("trashed today"));
        QVERIFY(readFile(trash + "/info/" + expectedName + ".trashinfo").contains("Path=" + QFile::encodeName(item)));
        if (earlierItem)
            QCOMPARE(readFile(trash + "/files/notes.txt"), QByteArray("trashed last week"));
        // A name given up leaves no record behind; an earlier record stays as it was.
        QCOMPARE(QFile::exists(trash + "/info/notes.txt.trashinfo"), earlierRecord || expectedName == u"notes.txt");
        if (earlierRecord)
            QVERIFY(readFile(trash + "/info/notes.txt.trashinfo").contains("/elsewhere/"));
    }

    void keepsTheBytesOfANameThatIsNotUtf8() {
        TestHome home;
        const QString trash = home.file(".local/share/Trash");
        // Puts the work folder in place for the raw write below.
        writeFile(home.file("work/keep.txt"), "");
        // A lone byte 0xE9 is not valid UTF-8, so the path is kept as bytes and becomes a QString
        // through decodeFileName.
        const QByteArray item = QFile::encodeName(home.file("work")) + "/caf\xe9.txt";
        writeRawFile(item, "");

        QCOMPARE(moveToFreedesktopTrash(decodeFileName(item)), 0);

        // Asks with the raw bytes, so the check does not depend on a conversion of the name.
        QVERIFY(access(item.constData(), F_OK) != 0);
        const QByteArray stored = QFile::encodeName(trash) + "/files/caf\xe9.txt";
        QVERIFY(access(stored.constData(), F_OK) == 0);
        const QByteArray record = readRawFile(QFile::encodeName(trash) + "/info/caf\xe9.txt.trashinfo");
        // The record holds the byte percent-encoded, 0xE9 as %E9, and the newline shows that
        // nothing follows the name.
        QVERIFY2(record.contains("/work/caf%E9.txt\n"), record.constData());
        unlink(stored.constData());
        unlink((QFile::encodeName(trash) + "/info/caf\xe9.txt.trashinfo").constData());
    }
};

QTEST_GUILESS_MAIN(TestTrash)
#include "TestTrash.moc"
