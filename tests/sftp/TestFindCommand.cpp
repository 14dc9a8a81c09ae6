// The find command text, and that no file or folder name can change what a shell runs.
#include "platform/FileNameCodec.h"
#include "sftp/FindCommand.h"
#include "sftp/FindScanParser.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ordel;

// Compares the generated find command and its parts with exact expected text, then runs quoted
// words and whole commands in a real shell. The same hostile names feed both kinds of run: a
// quoted word must come back byte for byte, and a folder with that name must be listed by find and
// read back by FindScanParser. Names that try to run a command would create a file called pwned in
// the temporary working folder, so its absence shows that nothing was executed.
Q_DECLARE_METATYPE(ordel::SymlinkMode)

namespace {

/// Runs the command bytes as they are (through a script file: arguments would be re-encoded).
QByteArray runShell(const QByteArray& command, const QString& workingDirectory) {
    QTemporaryDir scriptDir;
    QFile script(scriptDir.filePath(QStringLiteral("command.sh")));
    if (!script.open(QIODevice::WriteOnly) || script.write(command) != command.size())
        return "script not written";
    // Closing flushes the script to disk before the shell opens it.
    script.close();
    QProcess shell;
    shell.setWorkingDirectory(workingDirectory);
    shell.start(QStringLiteral("/bin/sh"), {script.fileName()});
    shell.waitForFinished();
    // Only standard output is returned, so a shell error shows up as missing output in the
    // caller's comparison.
    return shell.readAllStandardOutput();
}

/// Names chosen to break out of a quoted shell word, expand, or be read as an option.
QList<QByteArray> hostileNames() {
    // A slash and a NUL byte are absent because a file name cannot hold them. The list includes
    // bytes that are not UTF-8 and accents in both composed and decomposed form, which must pass
    // through without being normalized.
    return {"it's",          "'",           "''",        "a'b'c",      "$(touch pwned)", "`touch pwned`",
            "$HOME",         "line\nbreak", "back\\slash", "-rf",      "--",             "- x",
            "semi;touch pwned", "a|b&c>d",  "*",         "~",          "\"double\"",     "tab\there",
            "\xff\xfe bytes", "caf\xc3\xa9", "e\xcc\x81", "!hist",     "{a,b}",          "\\'"};
}

bool createFileAt(const QByteArray& path) {
    // Plain open takes the path as bytes, with no conversion through QString. O_EXCL makes it fail
    // if the file is already there.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    ::write(fd, "x", 1);
    ::close(fd);
    return true;
}

} // namespace

class TestFindCommand : public QObject {
    Q_OBJECT

private slots:
    void commandForEachMode_data() {
        QTest::addColumn<SymlinkMode>("mode");
        QTest::addColumn<QByteArray>("expected");
        // Each field ends in NUL, which no name can contain, so a line break in a name does not
        // split a record. Skip mode prints type, size, time, permissions and relative path; follow
        // mode puts L or - in front to mark entries reached through a link; asLink mode adds the
        // link target before the path. The last printf reports find's exit status in the same
        // stream.
        QTest::newRow("skip") << SymlinkMode::skip
                              << QByteArray("LC_ALL=C find -P '/srv/data/' -mindepth 1 \\( -type f -o -type d \\) "
                                            "-printf '%y\\0%s\\0%T@\\0%m\\0%P\\0'; printf '__ORDEL_FIND_EXIT__%d\\0' $?");
        QTest::newRow("follow") << SymlinkMode::follow
                                << QByteArray("LC_ALL=C find -L '/srv/data/' -mindepth 1 \\( -type f -o -type d \\) "
                                              "\\( -xtype l -printf 'L\\0' -o -printf '-\\0' \\) "
                                              "-printf '%y\\0%s\\0%T@\\0%m\\0%P\\0'; printf '__ORDEL_FIND_EXIT__%d\\0' $?");
        QTest::newRow("asLink") << SymlinkMode::asLink
                                << QByteArray("LC_ALL=C find -P '/srv/data/' -mindepth 1 \\( -type f -o -type d -o -type l \\) "
                                              "-printf '%y\\0%s\\0%T@\\0%m\\0%l\\0%P\\0'; printf '__ORDEL_FIND_EXIT__%d\\0' $?");
    }
    void commandForEachMode() {
        QFETCH(SymlinkMode, mode);
        QFETCH(QByteArray, expected);
        QCOMPARE(findCommand("/srv/data", mode, {}), expected);
        // A base that already ends in a slash must not get a second one.
        QCOMPARE(findCommand("/srv/data/", mode, {}), expected);
    }

    void startingPoint_data() {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("quoted");
        QTest::newRow("root") << QByteArray("/") << QByteArray("'/'");
        // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
        // quote is added and the word is opened again.
        QTest::newRow("quote") << QByteArray("/srv/it's") << QByteArray("'/srv/it'\\''s/'");
        // The leading ./ keeps find from reading the folder name as its own -name test.
        QTest::newRow("relative with a dash") << QByteArray("-name") << QByteArray("'./-name/'");
    }
    void startingPoint() {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, quoted);
        QCOMPARE(shellQuoted(findStartingPoint(base)), quoted);
    }

    void pruneClause_data() {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QStringList>("excludes");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("no excludes") << QByteArray("/srv/data") << QStringList() << QByteArray();
        // None of these is one literal top-level folder: they have no name, more than one level, a
        // wildcard or backslash, or lack the first or last slash. Each is left out, and with
        // nothing to prune the clause is empty.
        QTest::newRow("not plain top-level folders")
            << QByteArray("/srv/data")
            << QStringList{"/", "//", "/a/b/", "/x*/", "/a?/", "/[ab]/", "/a\\b/", "build/", "/build"} << QByteArray();
        QTest::newRow("two folders")
            << QByteArray("/srv/data") << QStringList{"/node_modules/", "*.log", "/.git/"}
            << QByteArray("\\( -type d \\( -path '/srv/data/node_modules' -o -path '/srv/data/.git' \\) \\) -prune -o ");
        QTest::newRow("quoted base and name")
            << QByteArray("/srv/it's/") << QStringList{"/o'k/"}
            << QByteArray("\\( -type d \\( -path '/srv/it'\\''s/o'\\''k' \\) \\) -prune -o ");
    }
    void pruneClause() {
        QFETCH(QByteArray, base);
        QFETCH(QStringList, excludes);
        QFETCH(QByteArray, expected);
        QCOMPARE(findPruneClause(base, excludes), expected);
    }

    void quotedWordKeepsEveryByte_data() {
        QTest::addColumn<QByteArray>("name");
        // Percent-encoding keeps the row names printable ASCII, even for line breaks and invalid
        // UTF-8.
        for (const QByteArray& name : hostileNames())
            QTest::newRow(name.toPercentEncoding().constData()) << name;
    }
    void quotedWordKeepsEveryByte() {
        QFETCH(QByteArray, name);
        QTemporaryDir work;
        // The format '%s' adds no newline, so the output must equal the name exactly.
        QCOMPARE(runShell("printf '%s' " + shellQuoted(name), work.path()), name);
        QVERIFY(!QFile::exists(work.filePath("pwned")));
    }

    // The whole command run by a real shell and a real find, on folders named to attack it.
    void hostileBaseFolderIsListedNotRun_data() { quotedWordKeepsEveryByte_data(); }
    void hostileBaseFolderIsListedNotRun() {
        QFETCH(QByteArray, name);
        QTemporaryDir work;
        // The name is used for the base and for a folder inside it: "it's" gives it's/it's/inner
        // below the working folder. This puts it in find's starting point, in the prune path and
        // in the output.
        const QByteArray base = QFile::encodeName(work.path()) + "/" + name;
        QVERIFY(::mkdir(base.constData(), 0755) == 0);
        QVERIFY(::mkdir((base + "/" + name).constData(), 0755) == 0);
        QVERIFY(createFileAt(base + "/" + name + "/inner"));
        const QString folder = decodeFileName(name);
        // For a name such as * the exclude is a pattern and the clause stays empty, so both rounds
        // then list everything.
        const QByteArray prune = findPruneClause(base, {u'/' + folder + u'/'});
        for (const QByteArray& clause : {QByteArray(), prune}) {
            FindScanParser parser(base, SymlinkMode::asLink, {});
            parser.consumeOutput(runShell(findCommand(base, SymlinkMode::asLink, clause), work.path()));
            // A value of 0 shows both that the exit marker was found in the output and that find
            // succeeded.
            QCOMPARE(parser.exitCode(), std::optional<int>(0));
            QVERIFY(!QFile::exists(work.filePath("pwned")));
            QVERIFY(!QFile::exists(QFile::decodeName(base) + "/pwned"));
            // Unpruned, the inner folder and its file make 2 entries, as -mindepth 1 leaves out
            // the base. Pruning the folder removes it along with its content, which leaves 0.
            if (!clause.isEmpty())
                QCOMPARE(qsizetype(parser.entries().size()), 0); // pruned on the server side
            else // names that are not UTF-8 too: they are carried as their bytes
                QCOMPARE(qsizetype(parser.entries().size()), 2);
        }
        // QDir cannot remove names that are not UTF-8.
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), work.path()});
    }
};

QTEST_GUILESS_MAIN(TestFindCommand)
#include "TestFindCommand.moc"
