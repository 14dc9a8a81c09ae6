#include "kit/SymbolIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QStandardPaths>
#include <QTransform>

#include <utility>

namespace ordel {

namespace {

// The theme draws some shapes one way only: a left arrow is its right arrow mirrored, an equals
// sign its pause bars turned a quarter.
enum class Drawn { asIs, mirrored, quarterTurn };

struct SymbolEntry {
    const char* symbol;
    /// The theme's icon for the symbol; none where every theme icon near it says something else.
    const char* themeName = nullptr;
    /// How the theme's icon is drawn; the program's own drawing is always drawn as it is.
    Drawn drawn = Drawn::asIs;
};

// One line per symbol the views use, sorted by symbol. Areas add the symbols they use here, and
// a drawing of each to resources/kit/symbols/, which stands in wherever the theme has none.
constexpr SymbolEntry kSymbols[] = {
    {"arrow.left", "media-playlist-consecutive-symbolic", Drawn::mirrored},
    {"arrow.left.arrow.right", "network-transmit-receive-symbolic"},
    {"arrow.left.arrow.right.circle.fill"},
    {"arrow.left.circle.fill"},
    {"arrow.right", "media-playlist-consecutive-symbolic"},
    {"arrow.right.circle"},
    {"arrow.right.circle.fill"},
    {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
    {"arrow.up.arrow.down", "object-flip-vertical-symbolic"},
    {"arrow.up.right.square", "send-to-symbolic"},
    {"arrow.uturn.backward", "edit-undo-symbolic"},
    {"bolt.fill"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle.fill"},
    {"checkmark.seal.fill", "emblem-default-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.right", "pan-end-symbolic"},
    {"chevron.up", "pan-up-symbolic"},
    {"circle.dotted.circle"},
    {"circle.slash", "action-unavailable-symbolic"},
    {"cloud", "weather-overcast-symbolic"},
    {"doc", "text-x-generic-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.text", "x-office-document-symbolic"},
    {"equal", "media-playback-pause-symbolic", Drawn::quarterTurn},
    {"equal.circle"},
    {"exclamationmark.circle.fill", "emblem-important-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"externaldrive.connected.to.line.below", "folder-remote-symbolic"},
    {"folder", "folder-symbolic"},
    {"folder.badge.gearshape", "emblem-synchronizing-symbolic"},
    {"folder.badge.plus", "folder-new-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"heart.fill", "emblem-favorite-symbolic"},
    {"info", "help-about-symbolic"},
    {"info.circle", "help-about-symbolic"},
    {"internaldrive", "drive-harddisk-symbolic"},
    {"key", "dialog-password-symbolic"},
    {"line.3.horizontal.decrease.circle"},
    {"line.3.horizontal.decrease.circle.fill"},
    {"link", "insert-link-symbolic"},
    {"list", "view-list-bullet-symbolic"},
    {"lock.fill", "changes-prevent-symbolic"},
    {"minus", "list-remove-symbolic"},
    {"minus.circle"},
    {"minus.circle.fill"},
    {"network", "network-workgroup-symbolic"},
    {"plus", "list-add-symbolic"},
    {"questionmark.folder"},
    {"server.rack", "network-server-symbolic"},
    {"slider.horizontal.3", "preferences-color-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"square.stack.3d.up", "view-paged-symbolic"},
    {"stop.circle.fill"},
    {"sun.max"},
    {"sun.min"},
    {"text.badge.plus", "list-add-symbolic"},
    {"textformat.abc", "insert-text-symbolic"},
    {"textformat.size", "font-select-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"trash.fill", "user-trash-full-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.circle.fill"},
    {"xmark.octagon.fill", "process-stop-symbolic"},
};

// Draws the theme's icon in one colour. Without a colour of its own it takes the
// application palette's text colour each time it paints, so it follows a scheme change.
class TintedIconEngine : public QIconEngine {
public:
    TintedIconEngine(QIcon base, Drawn drawn, QColor tint)
        : base_(std::move(base)), drawn_(drawn), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        const QPixmap source = base_.pixmap(size, scale, QIcon::Normal, state);
        if (source.isNull())
            return source;
        QPixmap tinted(source.size());
        tinted.setDevicePixelRatio(source.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter painter(&tinted);
        painter.setTransform(drawing(QSizeF(source.size()) / source.devicePixelRatio()));
        painter.drawPixmap(0, 0, source);
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), colourFor(mode));
        return tinted;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    bool isNull() override { return base_.isNull(); }
    QString key() const override { return QStringLiteral("ordel.tinted"); }
    QIconEngine* clone() const override { return new TintedIconEngine(base_, drawn_, tint_); }

private:
    QTransform drawing(const QSizeF& size) const {
        switch (drawn_) {
        case Drawn::asIs: return {};
        case Drawn::mirrored: return QTransform(-1, 0, 0, 1, size.width(), 0);
        case Drawn::quarterTurn: return QTransform(0, 1, -1, 0, size.height(), 0);
        }
        return {};
    }

    QColor colourFor(QIcon::Mode mode) const {
        const QPalette palette = QApplication::palette();
        QColor colour = tint_.isValid() ? tint_ : palette.color(QPalette::WindowText);
        // On a selected row a tint would vanish into the highlight (an accent on the accent), so
        // every symbol takes the highlighted text's colour there, as the row's text does.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        else if (mode == QIcon::Selected)
            colour = palette.color(QPalette::HighlightedText);
        return colour;
    }

    QIcon base_;
    Drawn drawn_;
    QColor tint_;
};

const SymbolEntry* entryFor(const QString& symbol) {
    for (const auto& entry : kSymbols)
        if (symbol == QLatin1String(entry.symbol))
            return &entry;
    return nullptr;
}

QString ownDrawingOf(const QString& symbol) { return QStringLiteral(":/kit/symbols/") + symbol + QStringLiteral(".svg"); }

QIcon tintedIcon(const QString& symbol, const QColor& tint) {
    const SymbolEntry* entry = entryFor(symbol);
    if (!entry)
        return QIcon(new TintedIconEngine(QIcon::fromTheme(QStringLiteral("image-missing")), Drawn::asIs, tint));
    // A desktop whose themes lack the name (or no icon theme at all) still gets a symbol: an
    // icon-only button must never show empty.
    if (entry->themeName && QIcon::hasThemeIcon(QLatin1String(entry->themeName)))
        return QIcon(new TintedIconEngine(QIcon::fromTheme(QLatin1String(entry->themeName)), entry->drawn, tint));
    return QIcon(new TintedIconEngine(QIcon(ownDrawingOf(symbol)), Drawn::asIs, tint));
}

} // namespace

bool isKnownSymbol(const QString& symbol) { return entryFor(symbol) != nullptr; }

QString symbolThemeIconName(const QString& symbol) {
    const SymbolEntry* entry = entryFor(symbol);
    return entry && entry->themeName ? QString::fromLatin1(entry->themeName) : QString();
}

QStringList knownSymbols() {
    QStringList symbols;
    for (const auto& entry : kSymbols)
        symbols << QString::fromLatin1(entry.symbol);
    return symbols;
}

QIcon symbolIcon(const QString& symbol) { return tintedIcon(symbol, QColor()); }

QIcon symbolIcon(const QString& symbol, const QColor& tint) { return tintedIcon(symbol, tint); }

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
