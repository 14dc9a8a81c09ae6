/*
 * Checks how jobs are divided into sections by group and how the collapsed sections are
 * remembered. A section is known by its key, "#" followed by the group name, so the bare "#" is
 * the section of ungrouped jobs. Collapsed keys enter through setExpanded, are written by
 * storedText as a JSON array and come back through fromStoredText. A running search overrides them
 * for display.
 */
#include "TestMain.h"
#include "app/JobGrouping.h"

#include <QTest>

using namespace ordel;

class TestJobGrouping : public QObject {
    Q_OBJECT

private slots:
    void sectionKeys() {
        SyncJob loose, grouped, blank;
        loose.id = QUuid::createUuid();
        grouped.id = QUuid::createUuid();
        grouped.group = QStringLiteral("Photos");
        blank.id = QUuid::createUuid();
        blank.group = QStringLiteral("  \t");
        // The grouped job is passed first, yet the ungrouped section must lead the result.
        const QList<JobGroup> groups = JobGroup::groups({grouped, loose, blank});
        QCOMPARE(groups.size(), 2);
        QCOMPARE(sectionKey(groups[0]), QStringLiteral("#"));
        QCOMPARE(groups[0].jobs.size(), 2); // a name of blanks is no group
        QCOMPARE(sectionKey(groups[1]), QStringLiteral("#Photos"));
    }

    void storedForm_data() {
        QTest::addColumn<QStringList>("collapsed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("none") << QStringList{} << "[]";
        QTest::newRow("the ungrouped section") << QStringList{"#"} << "[\"#\"]";
        QTest::newRow("B then A sorts") << QStringList{"#B", "#A"} << "[\"#A\",\"#B\"]";
        // The order follows the code points: B is U+0042, b is U+0062 and É is U+00C9.
        QTest::newRow("code point order, not locale") << QStringList{"#b", "#B", "#É"} << "[\"#B\",\"#b\",\"#É\"]";
        // JSON escapes the line feed, so the name stays one entry, and the shorter key sorts
        // before the one it begins.
        QTest::newRow("a line feed stays inside its name") << QStringList{"#Two\nlines", "#Two"}
                                                           << "[\"#Two\",\"#Two\\nlines\"]";
    }
    void storedForm() {
        QFETCH(QStringList, collapsed);
        QFETCH(QString, stored);
        CollapsedGroups groups;
        // Keys are collapsed in the order of the row, while the stored text is sorted, so the
        // order of clicks does not show in it.
        for (const QString& key : collapsed)
            groups.setExpanded(key, false);
        QCOMPARE(groups.storedText(), stored);
        const CollapsedGroups reread = CollapsedGroups::fromStoredText(stored);
        QCOMPARE(reread.sortedKeys(), groups.sortedKeys());
    }

    void unreadableStoredTextCollapsesNothing_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "";
        QTest::newRow("not JSON") << "#A\n#B";
        // This is valid JSON, but only an array is accepted.
        QTest::newRow("an object") << "{\"#A\":true}";
        // Entries that are empty or not texts give no key, and they raise no error.
        QTest::newRow("empty keys and non-texts") << "[\"\", 3, null]";
    }
    void unreadableStoredTextCollapsesNothing() {
        QFETCH(QString, stored);
        QVERIFY(CollapsedGroups::fromStoredText(stored).sortedKeys().isEmpty());
    }

    void expansionFollowsSearch() {
        CollapsedGroups groups;
        groups.setExpanded(QStringLiteral("#A"), false);
        QVERIFY(!groups.isExpanded(QStringLiteral("#A"), QString()));
        QVERIFY(groups.isExpanded(QStringLiteral("#B"), QString()));
        // Any search text, blanks included, shows every section open.
        QVERIFY(groups.isExpanded(QStringLiteral("#A"), QStringLiteral(" ")));
        // Expanding removes the key. Only collapsed sections are held, so an unknown one such as
        // "#B" counts as open.
        groups.setExpanded(QStringLiteral("#A"), true);
        QVERIFY(!groups.contains(QStringLiteral("#A")));
    }
};

ORDEL_GUILESS_TEST_MAIN(TestJobGrouping)
#include "TestJobGrouping.moc"
