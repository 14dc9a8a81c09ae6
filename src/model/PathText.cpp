/*
 * Brings path texts into one comparable form by working on the text alone: links are not followed
 * and the path need not exist. The tilde is expanded first, because only then does such a path
 * start with "/" and count as absolute.
 */
#include "model/PathText.h"

#include <QDir>
#include <QStringList>

namespace ordel {

QString expandingTildeInPath(const QString& path) {
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString standardizedPath(const QString& path) {
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QStringList components;
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            // A kept ".." is not cancelled by the next one. "a/../../b" becomes "../b", while
            // "/a/../../b" becomes "/b".
            if (!components.isEmpty() && components.last() != QLatin1String(".."))
                components.removeLast();
            else if (!absolute)
                components.append(component);
            continue;
        }
        components.append(component);
    }
    const QString joined = components.join(QLatin1Char('/'));
    if (absolute)
        return QLatin1Char('/') + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString normalizedPath(const QString& path) {
    return standardizedPath(expandingTildeInPath(path));
}

} // namespace ordel
