/*
 * Judges relative paths, link targets and file names by their text alone, without touching the
 * file system. temporaryPath and isTemporaryName share the same prefix, suffix and digit count, so
 * names made by one are accepted by the other. The stale and junk checks build on isTemporaryName.
 */
#include "providers/PathRules.h"

#include <QStringList>
#include <QUuid>

namespace ordel {

namespace {

const QString temporaryPrefix = QStringLiteral(".ordel-");
const QString temporarySuffix = QStringLiteral(".tmp");
constexpr qsizetype temporaryDigits = 8;

bool isLowerHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

} // namespace

bool isSafeRelativePath(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(u'\0')))
        return false;
    for (const QStringView piece : QStringView(path).split(u'/')) {
        if (piece.isEmpty() || piece == u"." || piece == u"..")
            return false;
    }
    return true;
}

bool isTemporaryName(QStringView name) {
    // The exact length of 19 characters (7 + 8 + 4) is tested first, which also keeps the slice
    // below in range.
    if (name.size() != temporaryPrefix.size() + temporaryDigits + temporarySuffix.size()
        || !name.startsWith(temporaryPrefix) || !name.endsWith(temporarySuffix))
        return false;
    const QStringView digits = name.sliced(temporaryPrefix.size(), temporaryDigits);
    return std::all_of(digits.begin(), digits.end(), isLowerHexDigit);
}

bool isStaleTemporary(QStringView name, const QDateTime& modified, const QDateTime& now) {
    constexpr qint64 staleAfterSeconds = 3600;
    // An invalid time is never stale, nor is one in the future, whose difference is negative.
    // Exactly 3600 seconds is still too young.
    return isTemporaryName(name) && modified.isValid() && modified.secsTo(now) > staleAfterSeconds;
}

QString temporaryPath(const QString& absolutePath) {
    const qsizetype slash = absolutePath.lastIndexOf(u'/');
    const QString parent = slash <= 0 ? QString() : absolutePath.left(slash);
    // The first eight characters of a UUID come before its first hyphen, so they are all
    // hexadecimal digits.
    const QString digits = QUuid::createUuid().toString(QUuid::WithoutBraces).left(temporaryDigits).toLower();
    return parent + u'/' + temporaryPrefix + digits + temporarySuffix;
}

bool linkStaysInside(const QString& linkPath, const QString& target) {
    if (target.isEmpty() || target.startsWith(u'/') || target.contains(QChar(u'\0')))
        return false;
    // Depth counts the folders above the link: "a/b/link" starts at 2, so "../../x" goes 1, 0, 1
    // and stays inside.
    qsizetype depth = linkPath.split(u'/', Qt::SkipEmptyParts).size() - 1;
    for (const QStringView component : QStringView(target).split(u'/', Qt::SkipEmptyParts)) {
        if (component == u".")
            continue;
        depth += component == u".." ? -1 : 1;
        // Tested after each step, because a target that climbs out and then descends again would
        // end with a harmless depth.
        if (depth < 0)
            return false;
    }
    return true;
}

bool isJunkName(const QString& name) {
    return name == u".DS_Store" || name == u"Thumbs.db" || name == u"Icon\r" || name.startsWith(u"._")
        || isTemporaryName(name);
}

QString diskRelativePath(const PathMap<QString>& diskPaths, const QString& relativePath) {
    if (diskPaths.isEmpty())
        return relativePath;
    if (const QString* stored = diskPaths.find(relativePath))
        return *stored;
    // The nearest listed ancestor wins: with "A/b" stored as "a/B", "A/b/c" becomes "a/B/c".
    // Stopping at slash 0 matters, as a start of -1 would search from the end again.
    for (qsizetype slash = relativePath.lastIndexOf(u'/'); slash > 0; slash = relativePath.lastIndexOf(u'/', slash - 1))
        if (const QString* stored = diskPaths.find(relativePath.left(slash)))
            return *stored + relativePath.mid(slash);
    return relativePath;
}

} // namespace ordel
