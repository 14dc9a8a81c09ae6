// The streaming reader of find's NUL-separated records, its end marker and find's messages.
#include "sftp/FindCommand.h"
#include "sftp/FindScanParser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace ordel;

// QTest keeps data table columns as QVariant, so the mode has to be a known metatype before it can
// be a column.
Q_DECLARE_METATYPE(ordel::SymlinkMode)

namespace {

/// Fields, each terminated by NUL.
QByteArray fields(const QByteArrayList& values) {
    // An empty value still adds its lone NUL, so {"1", "", "f"} becomes three fields and keeps the
    // later ones in step.
    QByteArray out;
    for (const QByteArray& value : values)
        out += value + '\0';
    return out;
}

// The NUL is added as a char, because a "\0" string literal would append nothing and leave the
// marker unterminated.
QByteArray marker(int status) { return "__ORDEL_FIND_EXIT__" + QByteArray::number(status) + '\0'; }

/// One line per entry with every field, so that two listings compare as texts.
QStringList rendered(const FileListing& entries) {
    // Absent optionals are written as "none", which keeps a missing target apart from an empty
    // one. Permissions are in octal, as find prints them, and times are in milliseconds since
    // 1970.
    QStringList lines;
    for (const FileEntry& e : entries)
        lines << QStringLiteral("%1|%2%3|%4|%5|%6|%7|%8")
                     .arg(e.relativePath, e.isDirectory ? "d" : "-", e.isSymlink ? "L" : "-")
                     .arg(e.size)
                     .arg(e.modificationDate.toMSecsSinceEpoch())
                     .arg(e.permissions ? QString::number(*e.permissions, 8) : QStringLiteral("none"),
                          e.symlinkTarget.value_or(QStringLiteral("none")), e.diskPath.value_or(QStringLiteral("none")));
    return lines;
}

// What one parser run yields, copied out so that it outlives the parser. The entries are rendered
// texts, so a failed comparison prints readable lines.
struct Parsed {
    QStringList entries;
    // Empty as long as no valid end marker was read where a record could begin.
    std::optional<int> exitCode;
    bool malformed = false;
    // Paths relative to the scanned folder; the empty string stands for that folder itself.
    PathSet incomplete;
};

// Runs a whole scan in the order the parser needs: the output first, then the messages, then
// parseFindErrors(). Placing a message depends on the exit status and on the folders listed, and
// both come from the output. Messages in the tests must name paths below /srv/data to be placed.
Parsed parse(const QByteArray& output, SymlinkMode mode, const QByteArray& stderrText = {},
             FilterEngine::ScanFilter filter = {}) {
    FindScanParser parser("/srv/data", mode, std::move(filter));
    parser.consumeOutput(output);
    parser.consumeError(stderrText);
    parser.parseFindErrors();
    return {rendered(parser.entries()), parser.exitCode(), parser.isMalformed(), parser.incompletePaths()};
}

/// A folder with names that are hard to carry: decomposed accents, quotes, a line break,
/// a backslash, multi-byte characters, and links of every kind.
void buildFixture(const QString& root) {
    QDir dir(root);
    // The folders come first because opening a file for writing does not create its parent. The
    // third name mixes e plus a combining accent with an already composed é, so only part of it
    // changes when composed.
    for (const char* folder : {"sub", "sub/deeper", "e\xcc\x81t\xc3\xa9", "quote's"})
        dir.mkpath(QString::fromUtf8(folder));
    // The last name is the text of an end marker with status 0. As a path it must be listed like
    // any other and must not end the scan.
    for (const char* file : {"plain.txt", "sub/a b.txt", "sub/deeper/line\nbreak", "back\\slash", "quote's/\"x\"",
                             "e\xcc\x81t\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt", "__ORDEL_FIND_EXIT__0"}) {
        QFile f(dir.filePath(QString::fromUtf8(file)));
        f.open(QIODevice::WriteOnly);
        // Each file holds its own path, so its size is the path's length in bytes: 9 for
        // plain.txt, 11 for "sub/a b.txt".
        f.write(file);
    }
    ::symlink("plain.txt", QFile::encodeName(dir.filePath("link-to-file")).constData());
    ::symlink("sub", QFile::encodeName(dir.filePath("link-to-folder")).constData());
    ::symlink("missing", QFile::encodeName(dir.filePath("dangling")).constData());
}

// Runs the real command text through a shell, as it is written for one, and returns the standard
// output only. Whatever find prints as an error is left out, so callers judge success by the
// status in the marker.
QByteArray localFindOutput(const QString& root, SymlinkMode mode) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QString::fromUtf8(findCommand(QFile::encodeName(root), mode, {}))});
    shell.waitForFinished();
    return shell.readAllStandardOutput();
}

} // namespace

// Each test slot with a matching _data slot runs once per row of that table. The rows hold raw
// find output or messages, and the slots compare what the parser makes of them.
class TestFindScanParser : public QObject {
    Q_OBJECT

private slots:
    // The mode decides the record layout. With skip it is type, size, time, permissions, path;
    // follow puts a link flag in front; asLink puts the link target before the path. That makes 5,
    // 6 and 6 fields.
    void records_data() {
        QTest::addColumn<SymlinkMode>("mode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("expected");
        // The folder's 4096 is dropped in favour of 0, and the fraction .25 of a second becomes
        // 250 ms. Permission field "0" reads as no permissions known, not as a file that nobody
        // may open.
        QTest::newRow("skip: folder size 0, mode 0 has no permissions")
            << SymlinkMode::skip
            << fields({"d", "4096", "1700000000.2500000000", "755", "dir", "f", "12", "1700000001", "0", "dir/f"}) + marker(0)
            << QStringList{"dir|d-|0|1700000000250|755|none|none", "dir/f|--|12|1700000001000|none|none|none"};
        // The type after the flag is that of the link's target, so "L", "d" gives an entry that is
        // both folder and link. Modes 1777 and 4755 show that the sticky and setuid bits are kept.
        QTest::newRow("follow: followed links keep the flag")
            << SymlinkMode::follow
            << fields({"L", "d", "4096", "5.5", "1777", "tmp", "-", "f", "3", "5", "4755", "tmp/x"}) + marker(0)
            << QStringList{"tmp|dL|0|5500|1777|none|none", "tmp/x|--|3|5000|4755|none|none"};
        // The link's own size of 7 is reported as 0. The file's target field is empty but present,
        // and it must be consumed as a field, or the path would be read from the wrong place.
        QTest::newRow("asLink: links with their target, empty target field of a file")
            << SymlinkMode::asLink
            << fields({"l", "7", "10.001", "777", "../x y", "ln", "f", "1", "10", "644", "", "f"}) + marker(0)
            << QStringList{"ln|-L|0|10001|777|../x y|none", "f|--|1|10000|644|none|none"};
        // The path is composed to é, while diskPath keeps e plus the combining accent, the bytes
        // the server knows the file by. Names that are already composed get no diskPath.
        QTest::newRow("decomposed name gets its composed path and the server spelling")
            << SymlinkMode::skip << fields({"f", "1", "0", "644", "e\xcc\x81"}) + marker(0)
            << QStringList{QString::fromUtf8("\xc3\xa9|--|1|0|644|none|e\xcc\x81")};
        // -1.0005 s is -1000.5 ms, which floors to -1001. Cutting off the fraction would give
        // -1000, a moment too late.
        QTest::newRow("time before 1970 floors to the millisecond")
            << SymlinkMode::skip << fields({"f", "1", "-1.0005", "644", "old"}) + marker(0)
            << QStringList{"old|--|1|-1001|644|none|none"};
    }
    void records() {
        QFETCH(SymlinkMode, mode);
        QFETCH(QByteArray, output);
        QFETCH(QStringList, expected);
        const Parsed parsed = parse(output, mode);
        QCOMPARE(parsed.entries, expected);
        QCOMPARE(parsed.exitCode, std::optional<int>(0));
        QVERIFY(!parsed.malformed);
        // With no messages and status 0, an incomplete folder could only come from the parser's
        // own reading of the records.
        QVERIFY(parsed.incomplete.isEmpty());
    }

    // Real find output, cut at every byte position (inside fields, inside multi-byte
    // characters, right after a NUL, inside the marker), reads the same as in one piece.
    void splitAnywhereReadsTheSame_data() {
        QTest::addColumn<SymlinkMode>("mode");
        QTest::newRow("skip") << SymlinkMode::skip;
        QTest::newRow("follow") << SymlinkMode::follow;
        QTest::newRow("asLink") << SymlinkMode::asLink;
    }
    void splitAnywhereReadsTheSame() {
        QFETCH(SymlinkMode, mode);
        QTemporaryDir root;
        buildFixture(root.path());
        // A complete record after the marker must stay ignored, whichever chunk it arrives in.
        const QByteArray output = localFindOutput(root.path(), mode) + fields({"f", "1", "1", "644", "after-marker"});
        FindScanParser whole(QFile::encodeName(root.path()), mode, {});
        whole.consumeOutput(output);
        QCOMPARE(whole.exitCode(), std::optional<int>(0));
        QVERIFY(!whole.isMalformed());
        const QStringList expected = rendered(whole.entries());
        // The fixture has 4 folders and 7 files, which makes 11 entries even in a mode that leaves
        // out all three links. The bound guards against comparing listings that are equal only
        // because they are empty.
        QVERIFY(expected.size() >= 11);
        QVERIFY(!expected.join('\n').contains("after-marker"));
        // Both ends are included: cut 0 feeds an empty first chunk and the last cut an empty
        // second one, and neither may change the result.
        for (qsizetype cut = 0; cut <= output.size(); ++cut) {
            // A parser keeps unfinished fields and the end state between calls, so each cut needs
            // a new one.
            FindScanParser split(QFile::encodeName(root.path()), mode, {});
            split.consumeOutput(QByteArrayView(output).first(cut));
            split.consumeOutput(QByteArrayView(output).sliced(cut));
            QCOMPARE(rendered(split.entries()), expected);
            QCOMPARE(split.exitCode(), std::optional<int>(0));
        }
        // Here each field longer than one byte is spread over several calls, so the carried-over
        // part has to grow, not just survive a single cut.
        FindScanParser byteByByte(QFile::encodeName(root.path()), mode, {});
        for (qsizetype i = 0; i < output.size(); ++i)
            byteByByte.consumeOutput(QByteArrayView(output).sliced(i, 1));
        QCOMPARE(rendered(byteByByte.entries()), expected);
    }

    // The marker counts only where a record would begin, and only with a whole number and its NUL.
    // The rows test each of these conditions, and what happens to entries read before.
    void endMarker_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<std::optional<int>>("exitCode");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("malformed");
        const QByteArray file = fields({"f", "1", "1", "644", "a"});
        QTest::newRow("status 1") << file + marker(1) << std::optional<int>(1) << 1 << false;
        QTest::newRow("negative status") << file + "__ORDEL_FIND_EXIT__-2" + '\0' << std::optional<int>(-2) << 1 << false;
        // The first marker is final: the status stays 0 although a 3 follows, and the second copy
        // of the file is not counted.
        QTest::newRow("later output and a second marker ignored")
            << file + marker(0) + file + marker(3) << std::optional<int>(0) << 1 << false;
        // The marker arrives as the third of five fields, so the record is still waiting for two
        // more when the output ends. An unfinished record is neither an entry nor malformed; the
        // missing status is what tells of the cut.
        QTest::newRow("marker inside a record is a field")
            << fields({"f", "1"}) + marker(0) << std::optional<int>() << 0 << false;
        // The marker text is the fifth field here, so it is a path. The real marker after it
        // stands at the start of a record and ends the scan.
        QTest::newRow("path that starts with the marker text")
            << fields({"f", "1", "1", "644", "__ORDEL_FIND_EXIT__0"}) + marker(0) << std::optional<int>(0) << 1 << false;
        // Without digits the text is taken as the type field of a five-field record. That type
        // does not exist, so the record is malformed, the file before it stays, and no status is
        // found.
        QTest::newRow("marker without a status begins a record")
            << file + fields({"__ORDEL_FIND_EXIT__", "1", "1", "644", "b"}) << std::optional<int>() << 1 << true;
        QTest::newRow("marker with letters begins a record")
            << file + fields({"__ORDEL_FIND_EXIT__x", "1", "1", "644", "b"}) << std::optional<int>() << 1 << true;
        // Until the NUL arrives, more digits could follow, so a status without one is not
        // reported.
        QTest::newRow("marker not terminated") << file + "__ORDEL_FIND_EXIT__0" << std::optional<int>() << 1 << false;
        // The stray "f" opens a new record and the marker becomes its second field, so the end is
        // never seen. The missing status then shows that the listing cannot be relied on.
        QTest::newRow("fields out of step") << fields({"f", "1", "1", "644", "a", "f"}) + marker(0)
                                            << std::optional<int>() << 1 << false;
    }
    void endMarker() {
        QFETCH(QByteArray, output);
        QFETCH(std::optional<int>, exitCode);
        QFETCH(int, entries);
        QFETCH(bool, malformed);
        const Parsed parsed = parse(output, SymlinkMode::skip);
        QCOMPARE(parsed.exitCode, exitCode);
        QCOMPARE(parsed.entries.size(), entries);
        QCOMPARE(parsed.malformed, malformed);
    }

    // Each record has the right number of fields with one bad value among them. The marker
    // therefore stays in step, and only the value can be the cause of the failure.
    void malformedRecords_data() {
        QTest::addColumn<SymlinkMode>("mode");
        QTest::addColumn<QByteArrayList>("record");
        QTest::newRow("link flag") << SymlinkMode::follow << QByteArrayList{"X", "f", "1", "1", "644", "a"};
        QTest::newRow("type") << SymlinkMode::skip << QByteArrayList{"p", "1", "1", "644", "a"};
        // The whole field must match, not just its first letter.
        QTest::newRow("two-letter type") << SymlinkMode::skip << QByteArrayList{"ff", "1", "1", "644", "a"};
        QTest::newRow("size") << SymlinkMode::skip << QByteArrayList{"f", "1x", "1", "644", "a"};
        QTest::newRow("empty size") << SymlinkMode::skip << QByteArrayList{"f", "", "1", "644", "a"};
        // Many number parsers skip leading blanks, so this row makes sure that the field is
        // checked strictly.
        QTest::newRow("time with a blank") << SymlinkMode::skip << QByteArrayList{"f", "1", " 1", "644", "a"};
        QTest::newRow("time") << SymlinkMode::skip << QByteArrayList{"f", "1", "1.2.3", "644", "a"};
        QTest::newRow("mode not octal") << SymlinkMode::skip << QByteArrayList{"f", "1", "1", "649", "a"};
        // Octal 377777 is 131071, above the 16-bit limit of 65535, though each digit is valid.
        QTest::newRow("mode above 16 bits") << SymlinkMode::skip << QByteArrayList{"f", "1", "1", "377777", "a"};
    }
    void malformedRecords() {
        QFETCH(SymlinkMode, mode);
        QFETCH(QByteArrayList, record);
        const Parsed parsed = parse(fields(record) + marker(0), mode);
        QVERIFY(parsed.malformed);
        QVERIFY(parsed.entries.isEmpty());
        // A bad record is dropped without stopping the reading: the status behind it is still
        // found.
        QCOMPARE(parsed.exitCode, std::optional<int>(0));
    }

    // When two different spellings compose to the same path, only the first can be kept. The
    // folder that holds the second is then reported as incomplete, with "" for the top.
    void unusablePathsMarkTheirFolder_data() {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<PathSet>("incomplete");
        // Names that are not UTF-8 are no longer unusable: they are carried as their bytes.
        QTest::newRow("not UTF-8") << fields({"d", "0", "1", "755", "dir", "f", "1", "1", "644", "dir/\xff"})
                                   << QStringList{"dir|d-|0|1000|755|none|none",
                                                  QStringLiteral("dir/") + QChar(0xDCFF) + "|--|1|1000|644|none|none"}
                                   << PathSet{};
        // 0xC3 opens a two-byte character that never continues. The byte is carried as 0xDC00 +
        // 0xC3 = U+DCC3, so the name can be turned back into its byte.
        QTest::newRow("not UTF-8 at the top") << fields({"f", "1", "1", "644", "\xc3"})
                                              << QStringList{QString(QChar(0xDCC3)) + "|--|1|1000|644|none|none"}
                                              << PathSet{};
        // Both names compose to é. The entry of size 1 came first and stays, the one of size 2 is
        // dropped, and the top folder is marked.
        QTest::newRow("two spellings of one name: the first stays")
            << fields({"f", "1", "1", "644", "\xc3\xa9", "f", "2", "1", "644", "e\xcc\x81"})
            << QStringList{QString::fromUtf8("\xc3\xa9|--|1|1000|644|none|none")} << PathSet{""};
        // A Kelvin sign composes to a plain K.
        QTest::newRow("a plain name, then a spelling that composes to it")
            << fields({"f", "1", "1", "644", "K", "f", "2", "1", "644", "\xe2\x84\xaa"})
            << QStringList{"K|--|1|1000|644|none|none"} << PathSet{""};
        // The order alone decides, not which spelling is plain: the Kelvin sign came first, so it
        // holds dir/K with its own diskPath, and the real K is dropped.
        QTest::newRow("a spelling that composes to a plain name, then that name")
            << fields({"d", "0", "1", "755", "dir", "f", "2", "1", "644", "dir/\xe2\x84\xaa", "f", "1", "1", "644", "dir/K"})
            << QStringList{"dir|d-|0|1000|755|none|none", QStringLiteral("dir/K|--|2|1000|644|none|dir/") + QChar(0x212A)}
            << PathSet{"dir"};
        // Two collisions at two levels: the second folder marks the top, and the file inside it
        // marks é, since its composed path é/a is taken already.
        QTest::newRow("a folder spelled two ways, and a name inside each")
            << fields({"d", "0", "1", "755", "\xc3\xa9", "f", "1", "1", "644", "\xc3\xa9/a", "d", "0", "1", "755",
                       "e\xcc\x81", "f", "2", "1", "644", "e\xcc\x81/a"})
            << QStringList{QString::fromUtf8("\xc3\xa9|d-|0|1000|755|none|none"),
                           QString::fromUtf8("\xc3\xa9/a|--|1|1000|644|none|none")}
            << PathSet{"", QString::fromUtf8("\xc3\xa9")};
        // Identical bytes are no clash of spellings, so both entries stay and nothing is marked.
        QTest::newRow("the same spelling twice is kept twice")
            << fields({"f", "1", "1", "644", "a", "f", "1", "1", "644", "a"})
            << QStringList{"a|--|1|1000|644|none|none", "a|--|1|1000|644|none|none"} << PathSet{};
    }
    // Status 0 keeps find's messages out of the result, so the incomplete folders come from the
    // names alone.
    void unusablePathsMarkTheirFolder() {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, entries);
        QFETCH(PathSet, incomplete);
        const Parsed parsed = parse(output + marker(0), SymlinkMode::skip);
        QCOMPARE(parsed.entries, entries);
        QCOMPARE(parsed.incomplete, incomplete);
    }

    // The expected paths are those left after both steps, the parser's own filtering and
    // pruneDirectories().
    void filters_data() {
        QTest::addColumn<QStringList>("excludes");
        QTest::addColumn<QStringList>("includes");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("no filter") << QStringList() << QStringList()
                                   << QStringList{"build", "build/sub", "build/sub/x.o", "docs", "docs/a.md", "top.log", "top.txt"};
        QTest::newRow("excluded folder drops its subtree")
            << QStringList{"build/", "*.log"} << QStringList() << QStringList{"docs", "docs/a.md", "top.txt"};
        QTest::newRow("include of one folder") << QStringList() << QStringList{"/docs/"} << QStringList{"docs", "docs/a.md"};
        // The docs and build folders are missing from the result because nothing inside them
        // matches the pattern.
        QTest::newRow("include of a file pattern") << QStringList() << QStringList{"*.txt"} << QStringList{"top.txt"};
    }
    void filters() {
        QFETCH(QStringList, excludes);
        QFETCH(QStringList, includes);
        QFETCH(QStringList, paths);
        const QByteArray tree =
            fields({"d", "0", "1", "755", "build", "d", "0", "1", "755", "build/sub", "f", "1", "1", "644", "build/sub/x.o",
                    "d", "0", "1", "755", "docs", "f", "1", "1", "644", "docs/a.md", "f", "1", "1", "644", "top.log", "f",
                    "1", "1", "644", "top.txt"});
        const FilterEngine::ScanFilter filter(excludes, includes);
        FindScanParser parser("/srv/data", SymlinkMode::skip, filter);
        // Status 1 is needed here, since messages are ignored with status 0.
        parser.consumeOutput(tree + marker(1));
        // find could not read inside the excluded folder: that folder is named, not the root.
        parser.consumeError("find: '/srv/data/build/sub': Permission denied\n");
        parser.parseFindErrors();
        QStringList kept;
        // Pruning works on the finished listing and takes the same filter as the scan.
        for (const FileEntry& entry : filter.pruneDirectories(parser.entries()))
            kept << entry.relativePath;
        QCOMPARE(kept, paths);
        // The same in each row, even where build/ is excluded: placing a message must know the
        // listed folders, not just the entries that passed the filter.
        QCOMPARE(parser.incompletePaths(), PathSet{"build/sub"});
    }

    // A message marks its own folder if that was listed, otherwise the parent if that was listed,
    // otherwise the top. The listing used for all rows holds just the folders private and a.
    void findMessagesPlaceIncompleteFolders_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("stderrText");
        QTest::addColumn<PathSet>("incomplete");
        QTest::newRow("status 0 ignores messages") << 0 << QByteArray("find: '/srv/data/a': Permission denied\n") << PathSet{};
        QTest::newRow("listed folder") << 1 << QByteArray("find: '/srv/data/private': Permission denied\n")
                                       << PathSet{"private"};
        // a/b was not listed but its parent a was, so a is where something may be missing.
        QTest::newRow("unlisted folder below a listed one")
            << 1 << QByteArray("find: '/srv/data/a/b': Permission denied\n") << PathSet{"a"};
        QTest::newRow("neither folder nor parent listed")
            << 1 << QByteArray("find: '/srv/data/x/y/z': Permission denied\n") << PathSet{""};
        // An item at the top has the scanned folder as its parent, so the whole top level counts
        // as incomplete.
        QTest::newRow("top-level item not listed")
            << 1 << QByteArray("find: '/srv/data/gone': No such file or directory\n") << PathSet{""};
        // A status above 1 adds the top folder on top of whatever the messages name.
        QTest::newRow("status 2 adds the root") << 2 << QByteArray("find: '/srv/data/private': Permission denied\n")
                                                << PathSet{"private", ""};
        // Status 1 says that something went wrong. If no message tells where, only the top folder
        // is a correct answer.
        QTest::newRow("no find line") << 1 << QByteArray("sh: something else\n") << PathSet{""};
        QTest::newRow("message about the base folder") << 1 << QByteArray("find: '/srv/data/': Permission denied\n")
                                                       << PathSet{""};
        // The quoted path stands in the middle of this message, not directly after "find: ", so it
        // has to be searched for.
        QTest::newRow("loop message") << 1 << QByteArray("find: File system loop detected; '/srv/data/a/b' is part of "
                                                         "the same file system loop as '/srv/data/a'.\n")
                                      << PathSet{"a"};
        // A path outside the scanned folder cannot be placed, so the top is added, and private
        // stays marked as well.
        QTest::newRow("unplaceable line among placed ones")
            << 1 << QByteArray("find: '/srv/data/private': Permission denied\nfind: '/elsewhere': x\n")
            << PathSet{"private", ""};
    }
    void findMessagesPlaceIncompleteFolders() {
        QFETCH(int, status);
        QFETCH(QByteArray, stderrText);
        QFETCH(PathSet, incomplete);
        const QByteArray listing = fields({"d", "0", "1", "755", "private", "d", "0", "1", "755", "a"});
        QCOMPARE(parse(listing + marker(status), SymlinkMode::skip, stderrText).incomplete, incomplete);
    }

    void messagePath_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<std::optional<QString>>("path");
        // Builds an expected path. An empty optional means that the line names no usable path,
        // which is different from "", the scanned folder itself.
        const auto some = [](const char* text) { return std::optional<QString>(QString::fromUtf8(text)); };
        QTest::newRow("apostrophe") << QByteArray("find: '/srv/data/a/b': Permission denied") << some("a/b");
        QTest::newRow("grave accent") << QByteArray("find: `/srv/data/a': Permission denied") << some("a");
        // Repeated slashes are collapsed in the base part too, or /srv//data would not be
        // recognised as /srv/data.
        QTest::newRow("trailing slash and doubled slashes") << QByteArray("find: '/srv//data/a//b/': x") << some("a/b");
        // The line holds a backslash and the letter n, two characters, which decode to one line
        // feed.
        QTest::newRow("line feed escape") << QByteArray("find: '/srv/data/a\\nb': x") << some("a\nb");
        // Octal 314 and 201 are the bytes 0xCC 0x81, a combining accent. After decoding, the name
        // is composed as in the listing, so that the two can be matched.
        QTest::newRow("octal UTF-8 bytes, decomposed") << QByteArray("find: '/srv/data/e\\314\\201': x") << some("\xc3\xa9");
        QTest::newRow("octal bytes of one letter") << QByteArray("find: '/srv/data/\\303\\251t\\303\\251': x")
                                                   << some("\xc3\xa9t\xc3\xa9");
        QTest::newRow("doubled backslash") << QByteArray("find: '/srv/data/a\\\\b': x") << some("a\\b");
        // An escaped apostrophe belongs to the name and must not be taken for the closing quote.
        QTest::newRow("escaped apostrophe") << QByteArray("find: '/srv/data/it\\'s': x") << some("it's");
        QTest::newRow("control letters") << QByteArray("find: '/srv/data/\\a\\t\\v': x") << some("\a\t\v");
        // Octal 777 is 511 and does not fit in a byte, so the whole path is refused, not cut down
        // to some other name.
        QTest::newRow("octal above 255") << QByteArray("find: '/srv/data/\\777': x") << std::optional<QString>();
        QTest::newRow("backslash at the end") << QByteArray("find: '/srv/data/a\\") << std::optional<QString>();
        // A message cut short may name only part of a path, so no path is better than a wrong one.
        QTest::newRow("no closing quote") << QByteArray("find: '/srv/data/a") << std::optional<QString>();
        QTest::newRow("not UTF-8, carried as its byte") << QByteArray("find: '/srv/data/\\377': x")
                                                        << std::optional<QString>(QString(QChar(0xDCFF)));
        // /srv/database begins with the text /srv/data, so the base must be followed by a slash or
        // by the end of the path.
        QTest::newRow("outside the base") << QByteArray("find: '/srv/database/a': x") << std::optional<QString>();
        QTest::newRow("the base itself") << QByteArray("find: '/srv/data': x") << some("");
        QTest::newRow("other message") << QByteArray("find: warning: something") << std::optional<QString>();
    }
    void messagePath() {
        QFETCH(QByteArray, line);
        QFETCH(std::optional<QString>, path);
        // The base has a trailing slash here and none in the other tests; both forms must give the
        // same relative paths.
        const FindScanParser parser("/srv/data/", SymlinkMode::skip, {});
        QCOMPARE(parser.findErrorPath(line), path);
    }

    // An unreadable folder, as find reports it for real (as an unprivileged user under root).
    void realPermissionMessage() {
        QTemporaryDir root;
        QDir(root.path()).mkpath("locked/inner");
        // A temporary folder is open to its owner only. The user nobody must be able to list it,
        // so that the locked folder is the only one to fail.
        QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(root.filePath("locked"), QFileDevice::Permissions());
        FindScanParser parser(QFile::encodeName(root.path()), SymlinkMode::skip, {});
        const QString command = QString::fromUtf8(findCommand(QFile::encodeName(root.path()), SymlinkMode::skip, {}));
        QProcess shell;
        // Permission bits do not stop root, so find would succeed and print no message. As root,
        // the command therefore runs under another user.
        if (::geteuid() == 0)
            shell.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/bin/sh", "-c", command});
        else
            shell.start("/bin/sh", {"-c", command});
        shell.waitForFinished();
        parser.consumeOutput(shell.readAllStandardOutput());
        parser.consumeError(shell.readAllStandardError());
        parser.parseFindErrors();
        // Access is given back before the comparisons, because a failed QCOMPARE leaves the
        // function at once and the temporary folder could then not be removed.
        QFile::setPermissions(root.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(parser.exitCode(), std::optional<int>(1));
        // The parent is readable, so locked itself is listed and gets the mark; its unseen content
        // does not appear.
        QCOMPARE(parser.incompletePaths(), PathSet{"locked"});
    }
};

QTEST_GUILESS_MAIN(TestFindScanParser)
#include "TestFindScanParser.moc"
