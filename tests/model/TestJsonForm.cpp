// The stored JSON form of the configuration: exact writer format, reading rules, whole-file
// failures and the one tolerant key.
#include "model/JsonReader.h"
#include "model/JsonWriter.h"
#include "model/OrdelConfig.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

using namespace ordel;

namespace {

// The source directory comes from the environment, so the variable must be set when the test is
// run by hand. A missing file ends the whole program, since no later check would mean anything.
QByteArray fixture(const QString& name) {
    QFile file(qEnvironmentVariable("ORDEL_SOURCE_DIR") + QStringLiteral("/tests/model/data/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Reading has two stages that can both throw DecodingError: the JSON text is parsed into an object
// first, then the object is turned into typed values.
OrdelConfig decode(const QByteArray& text) {
    return OrdelConfig::fromJson(parseJsonObject(text));
}

QByteArray encode(const OrdelConfig& config) {
    return writeJson(config.toJson());
}

// `root` with the value at `path` replaced, or removed when `value` is undefined.
QJsonValue edited(const QJsonValue& root, QStringList path, const QJsonValue& value) {
    // The recursion ends here, and whatever stood at this place is replaced. An undefined value
    // travels back one level, where the enclosing object removes the key.
    if (path.isEmpty())
        return value;
    const QString step = path.takeFirst();
    // Inside an array the step is read as an index, which must name an existing element. Removal
    // is handled for object keys only.
    if (root.isArray()) {
        QJsonArray array = root.toArray();
        const int index = step.toInt();
        array[index] = edited(array[index], path, value);
        return array;
    }
    QJsonObject object = root.toObject();
    // An absent key yields an undefined value, which reads as an empty object, so a longer path
    // creates the objects on its way.
    const QJsonValue replaced = edited(object.value(step), path, value);
    if (replaced.isUndefined())
        object.remove(step);
    else
        object.insert(step, replaced);
    return object;
}

// Segments are separated by "/", with array positions as plain numbers: "jobs/0/name" is the name
// of the first job. A key that itself contains a slash cannot be addressed this way.
QByteArray fullConfigWith(const QString& path, const QJsonValue& value) {
    const QJsonObject root = parseJsonObject(fixture(QStringLiteral("full-config.json")));
    return writeJson(edited(root, path.split(QLatin1Char('/')), value));
}

// Passed as the new value, this makes edited() delete the key. It differs from QJsonValue::Null,
// which leaves the key in place with a null.
const QJsonValue kRemoved(QJsonValue::Undefined);
// The trailing slash lets a test append the option's key directly.
const QString kOptions = QStringLiteral("jobs/0/options/");

SyncOptions optionsFrom(const QByteArray& object) {
    return SyncOptions::fromJson(parseJsonObject(object));
}

} // namespace

class TestJsonForm : public QObject {
    Q_OBJECT

private slots:
    // Comparing bytes pins key order, indentation and escaping along with the values, so the
    // fixture itself has to be kept in the writer's exact format. The second check covers the
    // typed values, and the ones after it guard against a loss that reading and writing share.
    void fullConfigurationRoundTripsByteForByte() {
        const QByteArray text = fixture(QStringLiteral("full-config.json"));
        const OrdelConfig config = decode(text);
        QCOMPARE(encode(config), text);
        QCOMPARE(decode(encode(config)), config);

        const SyncJob& job = config.jobs.at(0);
        QCOMPARE(job.name, QStringLiteral("Photos → NAS"));
        // This is 2^53 + 1, the first whole number a double cannot hold. Passing through a double
        // would give ...992, so the counter has to be read as a 64-bit integer.
        QCOMPARE(job.lastResult->bytesTransferred, Q_INT64_C(9007199254740993));
        QCOMPARE(job.lastResult->cancelled, std::optional(false));
        // The key path keeps its tilde; nothing is expanded while reading.
        QCOMPARE(job.pairs.at(0).target.sftpAuthMethod, std::optional(SFTPAuth::keyFile("~/.ssh/id_ed25519")));
        QCOMPARE(job.globalFilters.excludes, QStringList({"*.tmp", "cache/"}));
        QCOMPARE(job.options.hostThreads.value("nas.example:2222"), 6);
    }

    void writerFormat_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("keys sorted, blank around the colon")
            << QJsonValue(QJsonObject{{"b", 1}, {"a", true}}) << QByteArray("{\n  \"a\" : true,\n  \"b\" : 1\n}");
        // An empty container still breaks the line and leaves a blank one before the closing
        // bracket, which is indented to the level of its key.
        QTest::newRow("empty containers span two lines")
            << QJsonValue(QJsonObject{{"l", QJsonArray()}, {"o", QJsonObject()}})
            << QByteArray("{\n  \"l\" : [\n\n  ],\n  \"o\" : {\n\n  }\n}");
        // A slash is valid JSON without the backslash, but the stored form has it, and leaving it
        // out would change the file's bytes.
        QTest::newRow("slash escaped") << QJsonValue("a/b") << QByteArray("\"a\\/b\"");
        QTest::newRow("controls and quotes escaped")
            << QJsonValue(QString("\"\\\n\r\t\x01")) << QByteArray("\"\\\"\\\\\\n\\r\\t\\u0001\"");
        QTest::newRow("other characters as UTF-8")
            << QJsonValue(QString::fromUtf8("é😀")) << QString::fromUtf8("\"é😀\"").toUtf8();
        QTest::newRow("whole double as integer") << QJsonValue(5.0) << QByteArray("5");
        // 0.05 has no exact binary form. The writer emits the shortest digits that read back to
        // the same double, not a long expansion.
        QTest::newRow("shortest double") << QJsonValue(0.05) << QByteArray("0.05");
        // The largest qint64 is 2^63 - 1. A double would round it up to 2^63, so integers must not
        // take that route.
        QTest::newRow("large integer exact") << QJsonValue(Q_INT64_C(9223372036854775807))
                                             << QByteArray("9223372036854775807");
        QTest::newRow("nested indentation")
            << QJsonValue(QJsonArray{QJsonArray{1}}) << QByteArray("[\n  [\n    1\n  ]\n]");
    }

    void writerFormat() {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(writeJson(value), expected);
    }

    // JSON has no notation for infinity. The conversion and the writing both stand inside the
    // macro, so it does not matter which of them throws.
    void notFiniteNumbersCannotBeWritten() {
        SyncOptions options;
        options.retryDelay = std::numeric_limits<double>::infinity();
        QVERIFY_THROWS_EXCEPTION(EncodingError, writeJson(options.toJson()));
    }

    // Both spellings of a slash mean the same string in JSON, so a file written without the
    // backslashes gives an equal configuration.
    void plainSlashesAreReadToo() {
        const QByteArray plain = fixture(QStringLiteral("full-config.json")).replace("\\/", "/");
        QCOMPARE(decode(plain), decode(fixture(QStringLiteral("full-config.json"))));
    }

    // Every top-level key may be missing. The defaults are also spelled out one by one, because
    // comparing with OrdelConfig() alone would not notice a default that changed on both sides.
    void emptyObjectIsTheDefaultConfiguration() {
        const OrdelConfig config = decode("{}");
        QCOMPARE(config, OrdelConfig());
        QCOMPARE(config.settings.logLevel, LogLevel::info);
        QCOMPARE(config.settings.defaultThreadCount, 10);
        QVERIFY(config.settings.soundOnCompletion && config.settings.soundOnError && config.settings.notifyOnSyncEnd
                && config.settings.dockProgress);
        // Writing is not as sparse as reading: each top-level key appears even when it holds its
        // default or an empty list.
        QCOMPARE(encode(config), QByteArray("{\n  \"defaultThreadCount\" : 10,\n  \"dockProgress\" : true,\n"
                                            "  \"jobs\" : [\n\n  ],\n  \"logLevel\" : \"info\",\n"
                                            "  \"notifyOnSyncEnd\" : true,\n  \"rcloneRemotes\" : [\n\n  ],\n"
                                            "  \"soundOnCompletion\" : true,\n  \"soundOnError\" : true\n}"));
    }

    // The rule covers keys with a default as well as optional ones. The null does not survive a
    // round trip, since an absent value is written by leaving out its key.
    void nullReadsLikeAnAbsentKey() {
        const OrdelConfig config = decode(R"({"logLevel": null, "soundOnError": null, "jobs": null})");
        QCOMPARE(config, OrdelConfig());
        const OrdelConfig job = decode(fullConfigWith("jobs/0/notes", QJsonValue::Null));
        QCOMPARE(job.jobs.at(0).notes, std::nullopt);
        QVERIFY(!encode(job).contains("\"notes\""));
    }

    void absentOptionalFieldsAreNotWritten() {
        QJsonValue root = parseJsonObject(fixture(QStringLiteral("full-config.json")));
        // The keys are removed from the JSON itself, which then serves as the expected output. Any
        // null or placeholder the writer added would break the byte comparison.
        for (const char* key : {"notes", "group", "lastRun", "lastResult"})
            root = edited(root, {"jobs", "0", key}, kRemoved);
        root = edited(root, {"jobs", "0", "pairs", "0", "pairFilters"}, kRemoved);
        const QByteArray written = encode(decode(writeJson(root)));
        QCOMPARE(written, writeJson(root));
        const SyncJob job = decode(written).jobs.at(0);
        QVERIFY(!job.notes && !job.group && !job.lastRun && !job.lastResult && !job.pairs.at(0).pairFilters);
    }

    // Empty text is a value of its own and is written as "", unlike notes that are absent.
    void emptyNotesAreKept() {
        const OrdelConfig config = decode(fullConfigWith("jobs/0/notes", ""));
        QCOMPARE(config.jobs.at(0).notes, std::optional(QString()));
        QVERIFY(encode(config).contains("\"notes\" : \"\""));
    }

    // smbGuest is written even for an rclone endpoint, because the reader requires that key for
    // every endpoint. QJsonObject returns its keys sorted, hence the order of the list.
    void endpointWithoutOptionalsHasFourKeys() {
        Endpoint endpoint;
        endpoint.id = QUuid::createUuid();
        endpoint.type = EndpointType::rclone;
        QCOMPARE(endpoint.toJson().keys(), QStringList({"id", "path", "smbGuest", "type"}));
    }

    void unknownKeysAreDropped() {
        QJsonValue root = parseJsonObject(fixture(QStringLiteral("full-config.json")));
        // The expected bytes are taken before the extra keys are added to `root`.
        const QByteArray expected = writeJson(root);
        // The paths reach into each nested kind of object, from the root down to the
        // authentication method, since every reader has to ignore unknown keys by itself.
        for (const QString path : {"future", "jobs/0/future", "jobs/0/pairs/0/source/future",
                                   "jobs/0/options/future", "jobs/0/lastResult/errors/0/future",
                                   "rcloneRemotes/0/parameters", "jobs/0/pairs/0/target/sftpAuthMethod/comment"})
            root = edited(root, path.split('/'), QJsonObject{{"x", 1}});
        QCOMPARE(encode(decode(writeJson(root))), expected);
    }

    // Each row has a single defect and names the kind of error and the place it must be reported
    // at. A value of the wrong JSON type is a typeMismatch; one of the right type with
    // unacceptable content is dataCorrupted.
    void unreadableFiles_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<DecodingError::Kind>("kind");
        QTest::addColumn<QString>("codingPath");
        using Kind = DecodingError::Kind;
        // Failures at the root have no key to point to, so their coding path is empty.
        QTest::newRow("zero bytes") << QByteArray() << Kind::dataCorrupted << "";
        QTest::newRow("not JSON") << QByteArray("{\"jobs\": [") << Kind::dataCorrupted << "";
        QTest::newRow("root is an array") << QByteArray("[]") << Kind::typeMismatch << "";
        // The path includes the missing key itself, not just the object that lacks it. List
        // positions appear in brackets.
        QTest::newRow("pair without enabled") << fullConfigWith("jobs/0/pairs/0/enabled", kRemoved)
                                              << Kind::keyNotFound << "jobs[0].pairs[0].enabled";
        QTest::newRow("endpoint without smbGuest") << fullConfigWith("jobs/0/pairs/0/target/smbGuest", kRemoved)
                                                   << Kind::keyNotFound << "jobs[0].pairs[0].target.smbGuest";
        QTest::newRow("job without name") << fullConfigWith("jobs/0/name", kRemoved) << Kind::keyNotFound
                                          << "jobs[0].name";
        QTest::newRow("job without options") << fullConfigWith("jobs/0/options", kRemoved) << Kind::keyNotFound
                                             << "jobs[0].options";
        QTest::newRow("name is a number") << fullConfigWith("jobs/0/name", 3) << Kind::typeMismatch
                                          << "jobs[0].name";
        // Stored names are matched with their letter case: "twoWay" is known, "twoway" is not.
        QTest::newRow("unknown sync mode") << fullConfigWith("jobs/0/syncMode", "twoway") << Kind::dataCorrupted
                                           << "jobs[0].syncMode";
        QTest::newRow("unknown comparison") << fullConfigWith("jobs/0/comparison", "size") << Kind::dataCorrupted
                                            << "jobs[0].comparison";
        QTest::newRow("unknown delete policy") << fullConfigWith(kOptions + "deletePolicy", "shred")
                                               << Kind::dataCorrupted << "jobs[0].options.deletePolicy";
        QTest::newRow("retry count as text") << fullConfigWith(kOptions + "retryCount", "3") << Kind::typeMismatch
                                             << "jobs[0].options.retryCount";
        // 1.5 is a number, so the type is right, but it is not a whole one. It is refused instead
        // of being cut to 1.
        QTest::newRow("retry count with a fraction") << fullConfigWith(kOptions + "retryCount", 1.5)
                                                     << Kind::dataCorrupted << "jobs[0].options.retryCount";
        // Host labels are keys of a map, so they join the path with a dot like any field name.
        QTest::newRow("host count as text") << fullConfigWith(kOptions + "hostThreads/local", "2")
                                            << Kind::typeMismatch << "jobs[0].options.hostThreads.local";
        QTest::newRow("log level in another case") << fullConfigWith("logLevel", "Info") << Kind::dataCorrupted
                                                   << "logLevel";
        QTest::newRow("sound switch as text") << fullConfigWith("soundOnError", "yes") << Kind::typeMismatch
                                              << "soundOnError";
        QTest::newRow("jobs not a list") << fullConfigWith("jobs", QJsonObject()) << Kind::typeMismatch << "jobs";
        // These are 32 hex digits without hyphens. Only the hyphenated form is accepted as an id.
        QTest::newRow("invalid job id") << fullConfigWith("jobs/0/id", "6F1C2E4A9B3D4C5E8F701A2B3C4D5E6F")
                                        << Kind::dataCorrupted << "jobs[0].id";
        // Dates have whole seconds and an explicit zone. A fraction, or a time without a zone as
        // in the next row, is refused.
        QTest::newRow("date with fraction") << fullConfigWith("jobs/0/lastRun", "2026-03-14T09:27:10.5Z")
                                            << Kind::dataCorrupted << "jobs[0].lastRun";
        QTest::newRow("date without zone") << fullConfigWith("jobs/0/lastRun", "2026-03-14T09:27:10")
                                           << Kind::dataCorrupted << "jobs[0].lastRun";
        QTest::newRow("result without errors") << fullConfigWith("jobs/0/lastResult/errors", kRemoved)
                                               << Kind::keyNotFound << "jobs[0].lastResult.errors";
        QTest::newRow("result without a counter") << fullConfigWith("jobs/0/lastResult/filesSkipped", kRemoved)
                                                  << Kind::keyNotFound << "jobs[0].lastResult.filesSkipped";
        QTest::newRow("error entry without message")
            << fullConfigWith("jobs/0/lastResult/errors/0/message", kRemoved) << Kind::keyNotFound
            << "jobs[0].lastResult.errors[0].message";
        QTest::newRow("remote without type") << fullConfigWith("rcloneRemotes/0/type", kRemoved)
                                             << Kind::keyNotFound << "rcloneRemotes[0].type";
        QTest::newRow("unknown endpoint type") << fullConfigWith("jobs/0/pairs/0/source/type", "ftp")
                                               << Kind::dataCorrupted << "jobs[0].pairs[0].source.type";
        // A bad list element is reported with its own index, so the message can point to the exact
        // pattern.
        QTest::newRow("pattern not a string") << fullConfigWith("jobs/0/globalFilters/includes", QJsonArray{1})
                                              << Kind::typeMismatch << "jobs[0].globalFilters.includes[0]";
        QTest::newRow("mount origin without share")
            << fullConfigWith("jobs/0/pairs/0/source/mountOrigin/share", kRemoved) << Kind::keyNotFound
            << "jobs[0].pairs[0].source.mountOrigin.share";
        // The key that selects the method is present, but its object lacks the required path, so
        // the error lies one level deeper.
        QTest::newRow("key file without path")
            << fullConfigWith("jobs/0/pairs/0/target/sftpAuthMethod/keyFile", QJsonObject()) << Kind::keyNotFound
            << "jobs[0].pairs[0].target.sftpAuthMethod.keyFile.path";
    }

    void unreadableFiles() {
        QFETCH(QByteArray, text);
        QFETCH(DecodingError::Kind, kind);
        QFETCH(QString, codingPath);
        try {
            decode(text);
            // Reached only when decode() returns normally, which fails the row. The catch accepts
            // DecodingError alone, so another exception type fails the test too.
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), kind);
            QCOMPARE(error.codingPath(), codingPath);
            QVERIFY(!error.description().isEmpty());
        }
    }

    // One key names the method and its object holds the parameters, which is empty for the methods
    // without any. A row with an empty optional stands for input that must be refused.
    void sftpAuthShapes_data() {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<std::optional<SFTPAuth>>("expected");
        QTest::newRow("agent") << QByteArray(R"({"agent":{}})") << std::optional(SFTPAuth::agent());
        QTest::newRow("keychain") << QByteArray(R"({"keychain":{}})") << std::optional(SFTPAuth::keychain());
        QTest::newRow("key file") << QByteArray(R"({"keyFile":{"path":"/k"}})")
                                  << std::optional(SFTPAuth::keyFile("/k"));
        // Only known method names are counted. The extra key beside "agent" does not make it two,
        // and the unknown parameter inside is ignored.
        QTest::newRow("agent with an unrelated key") << QByteArray(R"({"agent":{"x":1},"other":2})")
                                                     << std::optional(SFTPAuth::agent());
        QTest::newRow("empty") << QByteArray("{}") << std::optional<SFTPAuth>();
        // Two known names are ambiguous and fail with the same error as none at all.
        QTest::newRow("two cases") << QByteArray(R"({"agent":{},"keychain":{}})") << std::optional<SFTPAuth>();
    }

    void sftpAuthShapes() {
        QFETCH(QByteArray, object);
        QFETCH(std::optional<SFTPAuth>, expected);
        if (!expected) {
            try {
                SFTPAuth::fromJson(parseJsonObject(object));
                QFAIL("decoded");
            } catch (const DecodingError& error) {
                QCOMPARE(error.kind(), DecodingError::Kind::typeMismatch);
                QCOMPARE(error.detail(), QStringLiteral("Invalid number of keys found, expected one."));
            }
            // Without this return the code below would dereference an empty optional.
            return;
        }
        const SFTPAuth auth = SFTPAuth::fromJson(parseJsonObject(object));
        QCOMPARE(auth, *expected);
        // Writing and rereading checks toJson() as well, without fixing its exact text here.
        QCOMPARE(SFTPAuth::fromJson(auth.toJson()), auth);
    }

    // The mode is settled in three steps: a recognised symlinkMode wins, then a boolean
    // followSymlinks decides (false is skip, true is follow), and otherwise the result is follow.
    void symlinkModeIsTolerant_data() {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<SymlinkMode>("expected");
        QTest::newRow("absent") << QByteArray("{}") << SymlinkMode::follow;
        QTest::newRow("legacy false") << QByteArray(R"({"followSymlinks":false})") << SymlinkMode::skip;
        QTest::newRow("legacy true") << QByteArray(R"({"followSymlinks":true})") << SymlinkMode::follow;
        QTest::newRow("mode wins over legacy") << QByteArray(R"({"symlinkMode":"asLink","followSymlinks":false})")
                                               << SymlinkMode::asLink;
        QTest::newRow("unknown text, legacy false") << QByteArray(R"({"symlinkMode":"x","followSymlinks":false})")
                                                    << SymlinkMode::skip;
        QTest::newRow("unknown text alone") << QByteArray(R"({"symlinkMode":"x"})") << SymlinkMode::follow;
        // A wrong type is treated like unknown text: it is passed over without an error and the
        // older key decides.
        QTest::newRow("not a string") << QByteArray(R"({"symlinkMode":3,"followSymlinks":false})")
                                      << SymlinkMode::skip;
        // Neither key is usable here, so the default applies. Even the older key does not raise a
        // type error.
        QTest::newRow("null, legacy not a boolean") << QByteArray(R"({"symlinkMode":null,"followSymlinks":"no"})")
                                                    << SymlinkMode::follow;
    }

    void symlinkModeIsTolerant() {
        QFETCH(QByteArray, options);
        QFETCH(SymlinkMode, expected);
        const SyncOptions read = optionsFrom(options);
        QCOMPARE(read.symlinkMode, expected);
        const QJsonObject written = read.toJson();
        // The older key is read but not written, so saving moves a file to symlinkMode, with the
        // mode worked out while reading stored under its own name.
        QVERIFY(!written.contains("followSymlinks"));
        QCOMPARE(written.value("symlinkMode").toString(), storedText(expected));
    }

    // One unknown word here must not cost the user the whole configuration, whereas an unknown
    // syncMode or deletePolicy makes the file unreadable.
    void unknownSymlinkModeLeavesTheFileReadable() {
        const OrdelConfig config = decode(fullConfigWith(kOptions + "symlinkMode", "x"));
        QCOMPARE(config.jobs.at(0).options.symlinkMode, SymlinkMode::follow);
    }

    void emptyOptionsReadWithDefaults() {
        const SyncOptions options = optionsFrom("{}");
        QCOMPARE(options, SyncOptions());
        QVERIFY(options.preservePermissions && !options.ignoreErrors);
        QCOMPARE(options.deletePolicy, DeletePolicy::permanent);
        QCOMPARE(options.retryCount, 0);
        QCOMPARE(options.retryDelay, 5.0);
        QCOMPARE(options.operationTimeout, 120.0);
        // All eight keys are written, even when they hold defaults. The list is in sorted order
        // because QJsonObject returns its keys that way.
        QCOMPARE(options.toJson().keys(),
                 QStringList({"deletePolicy", "hostThreads", "ignoreErrors", "operationTimeout",
                              "preservePermissions", "retryCount", "retryDelay", "symlinkMode"}));
    }

    // A null list, like an absent one, reads as empty, and all three lists are then written out.
    void filterListsDefaultToEmpty() {
        const FilterSet filters = FilterSet::fromJson(parseJsonObject(R"({"includes":null})"));
        QCOMPARE(filters, FilterSet());
        QCOMPARE(writeJson(filters.toJson()),
                 QByteArray("{\n  \"excludes\" : [\n\n  ],\n  \"includes\" : [\n\n  ],\n  \"newestOnly\" : [\n\n  ]\n}"));
    }

    // The flag has three states. A result without it must not turn into one that says false,
    // neither in memory nor in the written file.
    void cancelledFlagKeepsAbsentApartFromFalse() {
        const OrdelConfig withFalse = decode(fixture(QStringLiteral("full-config.json")));
        const OrdelConfig withoutFlag = decode(fullConfigWith("jobs/0/lastResult/cancelled", kRemoved));
        QCOMPARE(withoutFlag.jobs.at(0).lastResult->cancelled, std::nullopt);
        QVERIFY(!encode(withoutFlag).contains("\"cancelled\""));
        QVERIFY(withFalse.jobs.at(0).lastResult != withoutFlag.jobs.at(0).lastResult);
    }

    void datesAreWholeSecondsInUtc() {
        SyncJob job = decode(fixture(QStringLiteral("full-config.json"))).jobs.at(0);
        // The 750 milliseconds are cut off and not rounded: the text says 12:00:00, not 12:00:01.
        job.lastRun = QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0, 750), Qt::UTC);
        const QJsonObject written = job.toJson();
        QCOMPARE(written.value("lastRun").toString(), QStringLiteral("2026-03-14T12:00:00Z"));
        const SyncJob readBack = SyncJob::fromJson(parseJsonObject(writeJson(written)));
        QCOMPARE(*readBack.lastRun, QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0), Qt::UTC));
        // The fraction is lost on the way through the file, so a job holding one no longer equals
        // its reread copy. Code that compares jobs with the stored state has to cut the time to
        // seconds first.
        QVERIFY(readBack != job);

        // An offset of 3600 seconds is one hour, so 13:00:05 local time is written as 12:00:05 in
        // UTC.
        QCOMPARE(dateText(QDateTime(QDate(2026, 3, 14), QTime(13, 0, 5), Qt::OffsetFromUTC, 3600)),
                 QStringLiteral("2026-03-14T12:00:05Z"));
        // Other offsets are accepted when reading and converted: 14:00:05 at +02:00 is 12:00:05
        // UTC.
        QCOMPARE(dateFromText("2026-03-14T14:00:05+02:00"), std::optional(QDateTime(QDate(2026, 3, 14),
                                                                                      QTime(12, 0, 5), Qt::UTC)));
    }

    // Reading accepts lower-case digits, but writing puts them in capitals, so such a file changes
    // its bytes on the next save while the id stays the same.
    void uuidsAreWrittenUpperCase() {
        const OrdelConfig config = decode(fullConfigWith("jobs/0/id", "6f1c2e4a-9b3d-4c5e-8f70-1a2b3c4d5e6f"));
        QCOMPARE(config.jobs.at(0).toJson().value("id").toString(),
                 QStringLiteral("6F1C2E4A-9B3D-4C5E-8F70-1A2B3C4D5E6F"));
        // QUuid itself can parse the form with braces, so uuidFromText() has to refuse it
        // separately.
        QCOMPARE(uuidFromText("{6F1C2E4A-9B3D-4C5E-8F70-1A2B3C4D5E6F}"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestJsonForm)
#include "TestJsonForm.moc"
