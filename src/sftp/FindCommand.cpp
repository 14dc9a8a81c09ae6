/*
 * Builds the shell command that lists a remote folder with find. The base path and the excluded
 * names are quoted as single shell words, and the prune clause and the command share one starting
 * point, because find's path tests compare against paths that begin with it.
 */
#include "sftp/FindCommand.h"

#include "platform/FileNameCodec.h"

namespace ordel {

QByteArray shellQuoted(const QByteArray& text) {
    QByteArray quoted;
    quoted.reserve(text.size() + 2);
    quoted.append('\'');
    for (char byte : text) {
        if (byte == '\'')
            quoted.append("'\\''");
        else
            quoted.append(byte);
    }
    quoted.append('\'');
    return quoted;
}

QByteArray findStartingPoint(const QByteArray& basePath) {
    // "data" becomes "./data/", and an empty path becomes "./".
    QByteArray start = basePath.startsWith('/') ? basePath : "./" + basePath;
    if (!start.endsWith('/'))
        start.append('/');
    return start;
}

namespace {

/// The folder name of an exclude written "/name/" with no wildcard, slash or backslash inside.
QString plainTopLevelFolder(const QString& pattern) {
    // The shortest match is "/a/"; "//" has no name inside.
    if (pattern.size() < 3 || !pattern.startsWith(u'/') || !pattern.endsWith(u'/'))
        return {};
    const QString name = pattern.mid(1, pattern.size() - 2);
    for (QChar c : name)
        if (QStringView(u"/*?[]\\").contains(c))
            return {};
    return name;
}

} // namespace

QByteArray findPruneClause(const QByteArray& basePath, const QStringList& excludes) {
    const QByteArray start = findStartingPoint(basePath);
    QByteArrayList tests;
    for (const QString& pattern : excludes) {
        const QString name = plainTopLevelFolder(pattern);
        // For the base "data" and the exclude "/build/" this gives -path './data/build'.
        if (!name.isEmpty())
            tests.append("-path " + shellQuoted(start + encodeFileName(name)));
    }
    if (tests.isEmpty())
        return {};
    // A pruned folder satisfies the left side of the last -o, so it is neither printed nor
    // entered; everything else goes on to the tests that follow.
    return "\\( -type d \\( " + tests.join(" -o ") + " \\) \\) -prune -o ";
}

QByteArray findCommand(const QByteArray& basePath, SymlinkMode mode, const QByteArray& pruneClause) {
    QByteArray command = "LC_ALL=C find ";
    command += mode == SymlinkMode::follow ? "-L" : "-P";
    command += ' ' + shellQuoted(findStartingPoint(basePath)) + " -mindepth 1 ";
    command += pruneClause;
    command += mode == SymlinkMode::asLink ? "\\( -type f -o -type d -o -type l \\)"
                                           : "\\( -type f -o -type d \\)";
    command += ' ';
    // Under -L, -xtype l is true for an entry that is itself a link, so each record gets a leading
    // "L" or "-" field.
    if (mode == SymlinkMode::follow)
        command += "\\( -xtype l -printf 'L\\0' -o -printf '-\\0' \\) ";
    command += "-printf '";
    command += mode == SymlinkMode::asLink ? "%y\\0%s\\0%T@\\0%m\\0%l\\0%P\\0" : "%y\\0%s\\0%T@\\0%m\\0%P\\0";
    // The semicolon makes the marker follow a failed find too, so exit status 1 ends the output
    // with "__ORDEL_FIND_EXIT__1".
    command += "'; printf '__ORDEL_FIND_EXIT__%d\\0' $?";
    return command;
}

} // namespace ordel
