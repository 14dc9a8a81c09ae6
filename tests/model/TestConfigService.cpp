// The configuration store on real files under a temporary HOME.
#include "TestHome.h"

#include "model/ConfigService.h"
#include "model/JsonReader.h"
#include "model/JsonWriter.h"
#include "model/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace ordel;
using test::readFile;
using test::writeFile;

namespace {

// Keeps the permission, set-id and sticky bits and drops the file type. If stat fails, the
// structure stays zeroed and the result is 0, which matches none of the expected modes. Links are
// followed to their target.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// The environment of the test run has to set ORDEL_SOURCE_DIR to the source folder; without it the
// path would begin at /tests.
QByteArray fixture(const QString& name) {
    return readFile(qEnvironmentVariable("ORDEL_SOURCE_DIR") + QStringLiteral("/tests/model/data/") + name);
}

// The exact bytes expected on disk: keys in alphabetical order, a space before each colon, a blank
// line inside an empty list and no line break at the end.
const QByteArray kDefaultFile("{\n  \"defaultThreadCount\" : 10,\n  \"dockProgress\" : true,\n"
                              "  \"jobs\" : [\n\n  ],\n  \"logLevel\" : \"info\",\n"
                              "  \"notifyOnSyncEnd\" : true,\n  \"rcloneRemotes\" : [\n\n  ],\n"
                              "  \"soundOnCompletion\" : true,\n  \"soundOnError\" : true\n}");

// What a load makes of the file: "loaded", "decoding" or "read".
QString loadOutcome(ConfigService& service) {
    // Only these two kinds of failure are turned into words. Any other exception passes through
    // and fails the test.
    try {
        service.load();
        return QStringLiteral("loaded");
    } catch (const DecodingError&) {
        return QStringLiteral("decoding");
    } catch (const FileError&) {
        return QStringLiteral("read");
    }
}

// Run as a child process under an unprivileged user: loads the configuration of $HOME.
int probeLoad() {
    ConfigService service;
    // The word is written without a line break, because the parent process compares the whole
    // output with "read".
    const QByteArray outcome = loadOutcome(service).toUtf8();
    ::write(STDOUT_FILENO, outcome.constData(), outcome.size());
    return 0;
}

class FixedClock {
public:
    // The 400 milliseconds are there on purpose: names of backups must not contain them.
    QDateTime now = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 400), Qt::UTC);
    ConfigService::Clock clock() {
        // The function refers to this object, so the object has to outlive the services that use
        // it. In return, a changed time is seen by services that already exist.
        return [this] { return now; };
    }
};

} // namespace

// init() gives each test, and each row of a table, an empty home and the starting time again, so
// no file or clock change carries over.
class TestConfigService : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestHome> home_;
    FixedClock time_;

    QString configDir() const { return home_->file(".config/ordel"); }
    QString configFile() const { return configDir() + "/config.json"; }
    // Each call builds a new store that knows nothing of earlier ones, so loading through it shows
    // what is really on disk. It must be called after init(), when the home exists.
    ConfigService service() { return ConfigService(ConfigService::defaultConfigDir(), time_.clock()); }
    QStringList backups() const {
        return QDir(configDir()).entryList({"config.unreadable-*"}, QDir::Files, QDir::Name);
    }

private slots:
    void init() {
        home_ = std::make_unique<test::TestHome>();
        time_ = FixedClock();
    }
    void cleanup() { home_.reset(); }

    void firstRunWritesTheDefaultsPrivately() {
        // Not even the parent folder exists, so load() has to create the whole path itself.
        QVERIFY(!QFileInfo::exists(home_->file(".config")));
        ConfigService store = service();
        QCOMPARE(store.configFilePath(), configFile());
        QCOMPARE(store.load(), OrdelConfig());
        QCOMPARE(readFile(configFile()), kDefaultFile);
        QCOMPARE(modeOf(configDir()), mode_t(0700));
        QCOMPARE(modeOf(configFile()), mode_t(0600));
        QCOMPARE(store.currentConfig(), std::optional(OrdelConfig()));
        // Hidden entries are listed too, so a temporary file left by the write would show up here.
        QCOMPARE(QDir(configDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"config.json"});
    }

    void emptyObjectLoadsAsDefaultsAndIsNotRewritten() {
        writeFile(configFile(), "{}");
        ConfigService store = service();
        QCOMPARE(store.load(), OrdelConfig());
        // Defaults are filled in only in memory; a file that already exists keeps its content on
        // load.
        QCOMPARE(readFile(configFile()), QByteArray("{}"));
    }

    void savedConfigurationReadsBackByteForByte() {
        writeFile(configFile(), fixture("full-config.json"));
        ConfigService store = service();
        const OrdelConfig config = store.load();
        store.save(config);
        QCOMPARE(readFile(configFile()), fixture("full-config.json"));
        QCOMPARE(service().load(), config);
    }

    void saveTightensModesAndLeavesNoTemporaryFile() {
        writeFile(configFile(), "{}");
        ::chmod(QFile::encodeName(configDir()).constData(), 0755);
        ::chmod(QFile::encodeName(configFile()).constData(), 0644);
        // The folder starts at 0755 and the file at 0644, both open to other users. Saving has to
        // bring them down to 0700 and 0600.
        service().save(OrdelConfig());
        QCOMPARE(modeOf(configDir()), mode_t(0700));
        QCOMPARE(modeOf(configFile()), mode_t(0600));
        QCOMPARE(QDir(configDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"config.json"});
    }

    void loadRemovesWhatAnUnfinishedSaveLeft() {
        writeFile(configFile(), "{}");
        // What gets removed is ".config.json." followed by exactly six letters or digits.
        const QStringList unfinished{".config.json.a8ZqR2", ".config.json.000000"};
        // The first five each miss that pattern in one point: five characters, seven, a hyphen, no
        // leading dot, another base name. The last is an unrelated file.
        const QStringList others{".config.json.a8ZqR", ".config.json.a8ZqR27", ".config.json.a8-qR2",
                                 "config.json.a8ZqR2", ".ordel.ini.a8ZqR2", "notes.txt"};
        for (const QString& name : unfinished + others)
            writeFile(configDir() + "/" + name, "{\"jobs\": [");
        // The name fits the pattern, but this is a link and not a regular file, so it has to stay.
        QVERIFY(QFile::link(configFile(), configDir() + "/.config.json.Link01"));

        QCOMPARE(service().load(), OrdelConfig());
        QStringList expected = others + QStringList{".config.json.Link01", "config.json"};
        expected.sort();
        QCOMPARE(QDir(configDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                             QDir::Name),
                 expected);
    }

    void fractionsOfASecondAreDroppedWhenSaved() {
        OrdelConfig config = OrdelConfig::fromJson(parseJsonObject(fixture("full-config.json")));
        // 12:00:00.750 must come back as 12:00:00: the fraction is cut off, not rounded up to the
        // next second.
        config.jobs[0].lastRun = QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0, 750), Qt::UTC);
        ConfigService store = service();
        store.load();
        store.save(config);
        const OrdelConfig readBack = service().load();
        QCOMPARE(*readBack.jobs[0].lastRun, QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0), Qt::UTC));
    }

    void failedSaveKeepsTheOldFile() {
        writeFile(configFile(), "{}");
        OrdelConfig config;
        SyncJob job = OrdelConfig::fromJson(parseJsonObject(fixture("full-config.json"))).jobs[0];
        // JSON has no way to write NaN, so encoding fails, and the file on disk must still hold
        // its old bytes.
        job.options.retryDelay = std::numeric_limits<double>::quiet_NaN();
        config.jobs.append(job);
        QVERIFY_THROWS_EXCEPTION(EncodingError, service().save(config));
        QCOMPARE(readFile(configFile()), QByteArray("{}"));
    }

    void linkedConfigurationStaysALink() {
        const QString elsewhere = home_->file("dotfiles/ordel.json");
        writeFile(elsewhere, "{}");
        QDir().mkpath(configDir());
        QVERIFY(QFile::link(elsewhere, configFile()));
        service().save(OrdelConfig());
        // The new content goes to the file behind the link. Replacing the link itself would cut
        // the user's file elsewhere off from the program.
        QVERIFY(QFileInfo(configFile()).isSymLink());
        QCOMPARE(readFile(elsewhere), kDefaultFile);
    }

    void decodingFailuresAreToldApartFromReadFailures_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        // An empty file is not taken for a first run: it fails to decode like other broken
        // content, and no defaults are written over it.
        QTest::newRow("zero bytes") << QByteArray() << "decoding";
        QTest::newRow("not JSON") << QByteArray("not json") << "decoding";
        QTest::newRow("wrong type") << QByteArray(R"({"dockProgress":"yes"})") << "decoding";
        QTest::newRow("unknown log level") << QByteArray(R"({"logLevel":"verbose"})") << "decoding";
    }

    void decodingFailuresAreToldApartFromReadFailures() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        writeFile(configFile(), content);
        ConfigService store = service();
        QCOMPARE(loadOutcome(store), expected);
        // A failed load leaves the broken file byte for byte as it was, so it can still be backed
        // up, and the store holds no configuration.
        QCOMPARE(readFile(configFile()), content);
        QCOMPARE(store.currentConfig(), std::nullopt);
    }

    void unreadableFileIsAReadFailure() {
        QDir().mkpath(configFile()); // a folder where the file belongs cannot be read as one
        ConfigService store = service();
        QCOMPARE(loadOutcome(store), QStringLiteral("read"));

        QDir().mkpath(configDir());
        QDir(configFile()).removeRecursively();
        // The link points to nothing. That counts as a read failure and not as a missing file, so
        // the link is kept and no defaults take its place.
        QVERIFY(QFile::link(home_->file("missing.json"), configFile()));
        QCOMPARE(loadOutcome(store), QStringLiteral("read"));
        QVERIFY(QFileInfo(configFile()).isSymLink());
    }

    void fileInPlaceOfTheFolderFailsTheLoad() {
        writeFile(configDir(), "a file");
        ConfigService store = service();
        QVERIFY_THROWS_EXCEPTION(FileError, store.load());
        QCOMPARE(readFile(configDir()), QByteArray("a file"));
    }

    void fileWithoutReadPermissionIsAReadFailure() {
        writeFile(configFile(), "{}");
        ::chmod(QFile::encodeName(configFile()).constData(), 0);
        // Permission bits do not stop root, so the direct check only works for other users.
        if (::geteuid() != 0) {
            ConfigService store = service();
            QCOMPARE(loadOutcome(store), QStringLiteral("read"));
            return;
        }
        // Root reads everything: the load runs as an unprivileged user who owns the files.
        const uid_t nobody = 65534;
        // The user must own the folders as well, or the load could fail on the way to the file and
        // not because of the file's own mode 0.
        for (const QString& path : {home_->path(), home_->file(".config"), configDir(), configFile()})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_->path());
        // Makes main() of the child run probeLoad() instead of the tests.
        environment.insert("ORDEL_PROBE_LOAD", "1");
        probe.setProcessEnvironment(environment);
        // Starts this same program again with the user, the group and all extra groups of root
        // dropped.
        probe.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                QCoreApplication::applicationFilePath()});
        QVERIFY(probe.waitForFinished());
        QCOMPARE(probe.readAllStandardOutput(), QByteArray("read"));
    }

    void backupOfAnEmptyFile() {
        writeFile(configFile(), "");
        ConfigService store = service();
        const std::optional<QString> backup = store.backupUnreadableFile();
        // The colons of the time become hyphens, the fraction is dropped and Z marks UTC:
        // 09:26:53.400 turns into 09-26-53Z.
        QCOMPARE(backup, std::optional(configDir() + "/config.unreadable-2026-03-14T09-26-53Z.json"));
        QCOMPARE(QFileInfo(*backup).size(), 0);
        QCOMPARE(modeOf(*backup), mode_t(0600));
    }

    void identicalContentIsBackedUpOnce() {
        writeFile(configFile(), "broken");
        ConfigService store = service();
        const std::optional<QString> first = store.backupUnreadableFile();
        // With the clock moved on, a second copy would get a new name. Getting the first path
        // again shows that the content was compared.
        time_.now = time_.now.addSecs(5);
        QCOMPARE(store.backupUnreadableFile(), first);
        QCOMPARE(backups().size(), 1);

        writeFile(configFile(), "broken again");
        const std::optional<QString> second = store.backupUnreadableFile();
        // The changed content does get a copy of its own, named after 53 + 5 = 58 seconds.
        QCOMPARE(second, std::optional(configDir() + "/config.unreadable-2026-03-14T09-26-58Z.json"));
        QCOMPARE(readFile(*second), QByteArray("broken again"));
        QCOMPARE(readFile(*first), QByteArray("broken"));
    }

    void secondBackupWithinTheSameSecondIsRefused() {
        writeFile(configFile(), "one");
        ConfigService store = service();
        QVERIFY(store.backupUnreadableFile());
        writeFile(configFile(), "two");
        // The clock stands still, so the name is already taken by the copy of "one". The call
        // gives up with no result and does not overwrite that copy.
        QCOMPARE(store.backupUnreadableFile(), std::nullopt);
        QCOMPARE(backups().size(), 1);
    }

    void linkedConfigurationIsBackedUpFromItsTarget() {
        const QString elsewhere = home_->file("dotfiles/ordel.json");
        writeFile(elsewhere, "not json");
        QDir().mkpath(configDir());
        QVERIFY(QFile::link(elsewhere, configFile()));
        const std::optional<QString> backup = service().backupUnreadableFile();
        QVERIFY(backup);
        // The copy belongs in the configuration folder, not next to the link's target, and it is a
        // real file with the target's content.
        QVERIFY(QFileInfo(*backup).dir() == QDir(configDir()));
        QVERIFY(!QFileInfo(*backup).isSymLink());
        QCOMPARE(readFile(*backup), QByteArray("not json"));
    }

    void noFileNoBackup() {
        QDir().mkpath(configDir());
        QCOMPARE(service().backupUnreadableFile(), std::nullopt);
    }
};

// Written out by hand because the probe must branch off before any test runs. The child prints its
// one word and exits, so no test output gets mixed into it.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("ORDEL_PROBE_LOAD"))
        return probeLoad();
    QCoreApplication app(argc, argv);
    TestConfigService test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestConfigService.moc"
