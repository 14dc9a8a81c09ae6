// Job groups and the display texts of rclone remotes.
#include "model/OrdelConfig.h"

#include <QTest>

using namespace ordel;

namespace {

// Passing std::nullopt makes a job without a group. The id is new on each call, so the tests tell
// jobs apart by their names and never by id.
SyncJob jobIn(std::optional<QString> group, const QString& name) {
    SyncJob job;
    job.id = QUuid::createUuid();
    job.name = name;
    job.group = group;
    return job;
}

// "name: job job, ..." per group, "-" for the group without a name.
QStringList describe(const QList<JobGroup>& groups) {
    QStringList lines;
    for (const JobGroup& group : groups) {
        QStringList names;
        for (const SyncJob& job : group.jobs)
            names.append(job.name);
        // Jobs 2 and 5 in the group Home become "Home: 2 5". A group really named "-" would read
        // like the nameless one, so no row uses that name.
        lines.append(group.name.value_or("-") + ": " + names.join(' '));
    }
    return lines;
}

using Parameters = QMap<QString, QString>;

} // namespace

// Plain value tests without shared state, files or windows; most of them are tables with one case
// in each row.
class TestConfigRecords : public QObject {
    Q_OBJECT

private slots:
    void groups_data() {
        QTest::addColumn<QList<SyncJob>>("jobs");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no jobs, no groups") << QList<SyncJob>() << QStringList();
        // Jobs 1 and 3 have no group and come first. Home is met before Office and so precedes it,
        // and job 5 still joins job 2 although Office lies between them.
        QTest::newRow("ungrouped first, then by first appearance")
            << QList<SyncJob>{jobIn(std::nullopt, "1"), jobIn("Home", "2"), jobIn(std::nullopt, "3"),
                              jobIn("Office", "4"), jobIn("Home", "5")}
            << QStringList{"-: 1 3", "Home: 2 5", "Office: 4"};
        // " \tWork " loses its space and tab and joins "Work", while "work" stays a group of its
        // own.
        QTest::newRow("blanks trimmed, case kept")
            << QList<SyncJob>{jobIn("Work", "1"), jobIn(" \tWork ", "2"), jobIn("work", "3")}
            << QStringList{"Work: 1 2", "work: 3"};
        // Trimming leaves nothing of " ", so that job counts as ungrouped. The line break in "A\n"
        // is not trimmed, which keeps it apart from "A".
        QTest::newRow("a single blank is no group, a line break is kept")
            << QList<SyncJob>{jobIn(" ", "1"), jobIn("A\n", "2"), jobIn("A", "3")}
            << QStringList{"-: 1", "A\n: 2", "A: 3"};
    }

    void groups() {
        QFETCH(QList<SyncJob>, jobs);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(JobGroup::groups(jobs)), expected);
    }

    void groupNamesAndIdentity() {
        const QList<SyncJob> jobs{jobIn(std::nullopt, "1"), jobIn("Home", "2"), jobIn("Office", "3")};
        QCOMPARE(JobGroup::groupNames(jobs), QStringList({"Home", "Office"}));
        const QList<JobGroup> groups = JobGroup::groups(jobs);
        // The nameless group is in this list with an empty id, though groupNames() leaves it out.
        // Home is therefore at index 1 here and at index 0 there.
        QCOMPARE(groups.at(0).id(), QString());
        QCOMPARE(groups.at(1).id(), QStringLiteral("Home"));
    }

    void summaries_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Parameters>("parameters");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sftp unreadable") << "sftp" << Parameters{} << "?";
        // A missing host is shown as "?", whereas a missing user simply drops the "@", as the next
        // row shows.
        QTest::newRow("sftp user only") << "sftp" << Parameters{{"user", "anna"}} << "anna@?";
        QTest::newRow("sftp host only") << "sftp" << Parameters{{"host", "nas"}} << "nas";
        // Only the part before the first colon names the remote below: "b2:bucket/x" gives "b2".
        // With no colon, or with nothing before it, the name is "?".
        QTest::newRow("crypt over a remote") << "crypt" << Parameters{{"remote", "b2:bucket/x"}}
                                             << "over b2";
        QTest::newRow("crypt without colon") << "crypt" << Parameters{{"remote", "bucket"}} << "over ?";
        QTest::newRow("crypt with leading colon") << "crypt" << Parameters{{"remote", ":local:/x"}}
                                                  << "over ?";
        QTest::newRow("s3 provider and region") << "s3" << Parameters{{"provider", "AWS"}, {"region", "eu"}}
                                                << "AWS \u00B7 eu";
        // An endpoint that is present but empty still takes precedence over the region, yet adds
        // no text, so only the provider is left. An empty provider is likewise skipped, without a
        // separator.
        QTest::newRow("s3 empty endpoint hides region")
            << "s3" << Parameters{{"provider", "AWS"}, {"endpoint", ""}, {"region", "eu"}} << "AWS";
        QTest::newRow("s3 empty provider") << "s3" << Parameters{{"provider", ""}, {"endpoint", "e.example"}}
                                           << "e.example";
        QTest::newRow("b2") << "b2" << Parameters{{"account", "acc"}} << "acc";
        // Unlike sftp, a missing value here gives an empty text and no "?".
        QTest::newRow("webdav without url") << "webdav" << Parameters{} << "";
        QTest::newRow("other type") << "ftp" << Parameters{{"host", "h"}} << "";
    }

    void summaries() {
        QFETCH(QString, type);
        QFETCH(Parameters, parameters);
        QFETCH(QString, expected);
        QCOMPARE(RcloneRemote::summary(type, parameters), expected);
    }

    void typeNamesAndIcons() {
        QCOMPARE(RcloneRemote::typeDisplayName("b2"), QStringLiteral("Backblaze B2"));
        QCOMPARE(RcloneRemote::typeDisplayName("local"), QStringLiteral("Local"));
        QCOMPARE(RcloneRemote::typeDisplayName("crypt"), QStringLiteral("Encrypted"));
        // A type without a display name of its own is shown as it is spelled, and its icon is the
        // plain cloud.
        QCOMPARE(RcloneRemote::typeDisplayName("ftp"), QStringLiteral("ftp"));
        // The extra parentheses are needed because the commas inside the braces would otherwise
        // split the macro's arguments.
        QCOMPARE((RcloneRemote{QUuid(), "n", "crypt"}).iconName(), QStringLiteral("lock.fill"));
        QCOMPARE((RcloneRemote{QUuid(), "n", "ftp"}).iconName(), QStringLiteral("cloud"));
        QCOMPARE(rcloneRemoteKindFromString("webdav"), std::optional(RcloneRemoteKind::webdav));
        // The match is case-sensitive: only the lower-case spelling is recognized.
        QCOMPARE(rcloneRemoteKindFromString("WebDAV"), std::nullopt);
    }
};

// Nothing here draws, so an application object without a display is enough.
QTEST_GUILESS_MAIN(TestConfigRecords)
#include "TestConfigRecords.moc"
