/*
 * Decides how comparison rows look: an action is mapped to a symbol name and a named colour, the
 * palette turns that colour into a concrete one, and tint and icon are built from these. File
 * icons come from the desktop theme by MIME type, with drawn symbols as a fallback. Icons are kept
 * in function-local static caches that have no lock, so the icon functions belong on one thread.
 */
#include "ui/compare/ActionDisplay.h"

#include "kit/SymbolIcons.h"
#include "kit/Theme.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>

namespace ordel {

QColor actionColor(ActionColor color, const QPalette& palette) {
    switch (color) {
    case ActionColor::blue: return Theme::color(SystemColor::blue, palette);
    case ActionColor::green: return Theme::color(SystemColor::green, palette);
    case ActionColor::red: return Theme::color(SystemColor::red, palette);
    case ActionColor::orange: return Theme::color(SystemColor::orange, palette);
    case ActionColor::purple: return Theme::color(SystemColor::purple, palette);
    case ActionColor::secondary: return Theme::foreground(Emphasis::secondary, palette);
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can
    // still warn when a new colour is not handled above.
    return Theme::foreground(Emphasis::secondary, palette);
}

// Both delete directions share a colour, as they share the trash symbol, while the two copy
// directions differ in both.
ActionColor actionSymbolColor(FileAction action) {
    switch (action) {
    case FileAction::copyToTarget: return ActionColor::blue;
    case FileAction::copyToSource: return ActionColor::green;
    case FileAction::deleteFromTarget:
    case FileAction::deleteFromSource: return ActionColor::red;
    case FileAction::conflict: return ActionColor::orange;
    case FileAction::caseConflict: return ActionColor::purple;
    case FileAction::identical:
    case FileAction::skip: return ActionColor::secondary;
    }
    return ActionColor::secondary;
}

QColor actionTint(FileAction action, const QPalette& palette) {
    // The symbol colour of these two is the secondary grey, which would otherwise tint rows where
    // nothing happens.
    if (action == FileAction::identical || action == FileAction::skip)
        return Qt::transparent;
    return Theme::withOpacity(actionColor(actionSymbolColor(action), palette), 0.08);
}

QString actionSymbolName(FileAction action) {
    switch (action) {
    case FileAction::copyToTarget: return QStringLiteral("arrow.right");
    case FileAction::copyToSource: return QStringLiteral("arrow.left");
    case FileAction::deleteFromTarget:
    case FileAction::deleteFromSource: return QStringLiteral("trash");
    case FileAction::identical: return QStringLiteral("equal");
    case FileAction::conflict: return QStringLiteral("bolt.fill");
    case FileAction::caseConflict: return QStringLiteral("textformat.abc");
    case FileAction::skip: return QStringLiteral("circle.slash");
    }
    return QStringLiteral("circle.slash");
}

QIcon actionIcon(FileAction action, const QPalette& palette) {
    // One icon per action and scheme: rows are painted often while scrolling.
    static QHash<quint64, QIcon> cache;
    // The action fills the upper 32 bits and the resolved colour the lower 32. A palette that
    // resolves to another colour therefore gets its own entry, and the older icon stays valid for
    // its own scheme.
    const quint64 key = quint64(action) << 32 | quint32(actionColor(actionSymbolColor(action), palette).rgba());
    auto found = cache.constFind(key);
    if (found == cache.cend())
        found = cache.insert(key, symbolIcon(actionSymbolName(action), actionColor(actionSymbolColor(action), palette)));
    return found.value();
}

namespace {

/// A desktop without an icon theme still shows a file or folder as one.
QIcon themeIconOr(const QString& name, const QIcon& drawing) {
    return QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : drawing;
}

} // namespace

QIcon fileIcon(const QString& name) {
    static QHash<QString, QIcon> cache;
    // Only the part after the last dot counts: "A.TAR.GZ" gives "gz", and a name without a dot
    // gives an empty key, which is cached like any other.
    const QString extension = QFileInfo(name).suffix().toLower();
    auto found = cache.constFind(extension);
    if (found != cache.cend())
        return found.value();
    static const QMimeDatabase mimeTypes;
    // The lookup uses a made-up name such as "x.gz" and matches by extension alone, so the real
    // file is never opened and need not exist locally. An empty extension goes straight to the
    // generic binary type.
    const QMimeType type = extension.isEmpty()
        ? mimeTypes.mimeTypeForName(QStringLiteral("application/octet-stream"))
        : mimeTypes.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    const QIcon generic = themeIconOr(QStringLiteral("text-x-generic"), symbolIcon(QStringLiteral("doc")));
    // The theme is asked for the exact type's icon first, then for the type's generic icon, then
    // for the plain text icon, and the drawn document comes last.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), generic));
    return cache.insert(extension, icon).value();
}

QIcon folderIcon() {
    static const QIcon icon = themeIconOr(QStringLiteral("folder"), symbolIcon(QStringLiteral("folder")));
    return icon;
}

} // namespace ordel
