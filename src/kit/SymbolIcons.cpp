#include "kit/SymbolIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QStandardPaths>

#include <utility>

namespace ordel {

namespace {

struct SymbolEntry {
    const char* symbol;
    const char* iconName;
};

// One line per symbol the views use, sorted by symbol. Areas add the symbols they use here.
constexpr SymbolEntry kSymbols[] = {
    {"arrow.left", "go-previous-symbolic"},
    {"arrow.left.arrow.right", "media-playlist-repeat-symbolic"},
    {"arrow.left.arrow.right.circle.fill", "media-playlist-repeat-symbolic"},
    {"arrow.left.circle.fill", "go-previous-symbolic"},
    {"arrow.right", "go-next-symbolic"},
    {"arrow.right.circle", "go-jump-symbolic"},
    {"arrow.right.circle.fill", "go-jump-symbolic"},
    {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
    {"arrow.up.arrow.down", "view-sort-ascending-symbolic"},
    {"arrow.up.right.square", "send-to-symbolic"},
    {"arrow.uturn.backward", "edit-undo-symbolic"},
    {"bolt.fill", "media-flash-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"checkmark.seal.fill", "emblem-default-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.right", "pan-end-symbolic"},
    {"chevron.up", "pan-up-symbolic"},
    {"circle.dotted.circle", "color-select-symbolic"},
    {"circle.slash", "action-unavailable-symbolic"},
    {"cloud", "network-server-symbolic"},
    {"doc", "text-x-generic-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.text", "x-office-document-symbolic"},
    {"equal", "emblem-ok-symbolic"},
    {"equal.circle", "emblem-ok-symbolic"},
    {"exclamationmark.circle.fill", "dialog-error-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"externaldrive.connected.to.line.below", "folder-remote-symbolic"},
    {"folder", "folder-symbolic"},
    {"folder.badge.gearshape", "folder-templates-symbolic"},
    {"folder.badge.plus", "folder-new-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"heart.fill", "emblem-favorite-symbolic"},
    {"info", "dialog-information-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"internaldrive", "drive-harddisk-symbolic"},
    {"key", "dialog-password-symbolic"},
    {"line.3.horizontal.decrease.circle", "view-list-symbolic"},
    {"line.3.horizontal.decrease.circle.fill", "view-list-symbolic"},
    {"link", "insert-link-symbolic"},
    {"list", "view-list-bullet-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"minus", "list-remove-symbolic"},
    {"minus.circle", "list-remove-symbolic"},
    {"minus.circle.fill", "list-remove-symbolic"},
    {"network", "network-workgroup-symbolic"},
    {"plus", "list-add-symbolic"},
    {"questionmark.folder", "folder-visiting-symbolic"},
    {"server.rack", "network-server-symbolic"},
    {"slider.horizontal.3", "preferences-system-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"square.stack.3d.up", "view-paged-symbolic"},
    {"stop.circle.fill", "media-playback-stop-symbolic"},
    {"sun.max", "display-brightness-symbolic"},
    {"sun.min", "display-brightness-symbolic"},
    {"text.badge.plus", "list-add-symbolic"},
    {"textformat.abc", "insert-text-symbolic"},
    {"textformat.size", "font-select-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"trash.fill", "user-trash-full-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle.fill", "window-close-symbolic"},
    {"xmark.octagon.fill", "process-stop-symbolic"},
};

// Draws the theme's icon in one colour. Without a colour of its own it takes the
// application palette's text colour each time it paints, so it follows a scheme change.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QIcon base, QColor tint) : base_(std::move(base)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap source = base_.pixmap(size, scale, QIcon::Normal, state);
        if (source.isNull())
            return source;
        QPixmap tinted(source.size());
        tinted.setDevicePixelRatio(source.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter painter(&tinted);
        painter.drawPixmap(0, 0, source);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), colourFor(mode));
        return tinted;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    bool isNull() override { return base_.isNull(); }
    QString key() const override { return QStringLiteral("ordel.tinted"); }
    QIconEngine* clone() const override { return new TintedIconEngine(base_, tint_); }

private:
    QColor colourFor(QIcon::Mode mode) const {
        const QPalette palette = QApplication::palette();
        QColor colour = tint_.isValid() ? tint_ : palette.color(QPalette::WindowText);
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        else if (mode == QIcon::Selected && !tint_.isValid())
            colour = palette.color(QPalette::HighlightedText);
        return colour;
    }

    QIcon base_;
    QColor tint_;
};

QIcon themedIcon(const QString& symbol) {
    const auto name = symbolIconName(symbol);
    QIcon icon = QIcon::fromTheme(name.value_or(QStringLiteral("image-missing")));
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("image-missing"));
    return icon;
}

} // namespace

std::optional<QString> symbolIconName(const QString& symbol) {
    for (const auto& entry : kSymbols)
        if (symbol == QLatin1String(entry.symbol))
            return QString::fromLatin1(entry.iconName);
    return std::nullopt;
}

QStringList knownSymbols() {
    QStringList symbols;
    for (const auto& entry : kSymbols)
        symbols << QString::fromLatin1(entry.symbol);
    return symbols;
}

QIcon symbolIcon(const QString& symbol) { return QIcon(new TintedIconEngine(themedIcon(symbol), QColor())); }

QIcon symbolIcon(const QString& symbol, const QColor& tint) {
    return QIcon(new TintedIconEngine(themedIcon(symbol), tint));
}

void installIconTheme() {
    // Without a desktop platform theme (offscreen, a bare X session) Qt searches only its
    // resources, so the freedesktop folders are added here.
    QStringList searchPaths = QIcon::themeSearchPaths();
    const QStringList dataFolders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)
        << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    for (const QString& folder : dataFolders)
        if (!searchPaths.contains(folder + "/icons"))
            searchPaths << folder + "/icons";
    QIcon::setThemeSearchPaths(searchPaths);
    const QString adwaita = QStringLiteral("Adwaita");
    QIcon::setFallbackThemeName(adwaita);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(adwaita);
}

} // namespace ordel
