/*
 * Builds the About panel from one AboutInputs value: a header, a switcher when there are at least
 * two tabs, and a stack of pages. The titles and the pages are added in the same order, so a
 * single index addresses both, and setSelection keeps the switcher, the stack and selection_ in
 * step. Clicks on links in the panel's own pages, licence rows included, end in openLink, which
 * tells listeners and then hands the address to the desktop. Licence texts come from files
 * compiled into the application's resources.
 */
#include "kit/AboutView.h"

#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/LicenseRow.h"
#include "kit/SegmentedControl.h"
#include "kit/SymbolIcons.h"
#include "kit/Divider.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ordel {

namespace {

// Reads a bundled licence text as UTF-8. A name that cannot be opened gives an empty string and no
// message, so a misspelt file name shows up only as a missing text.
QString resourceText(const QString& name) {
    QFile file(QStringLiteral(":/kit/licenses/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The application's icon on a rounded square, as the desktop shows application icons.
QPixmap roundedIcon(int side, qreal devicePixelRatio) {
    // Without a window icon the theme's ordel icon is tried, and folder-remote when the theme
    // lacks that one.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("ordel"), QIcon::fromTheme(QStringLiteral("folder-remote")));
    // The pixmap is sized in device pixels, but painting stays in logical ones once the ratio is
    // set: a side of 120 at ratio 2 gives 240 by 240 pixels, still drawn as 120 by 120.
    QPixmap rounded(QSize(side, side) * devicePixelRatio);
    rounded.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, and the corners outside the clip are never painted, so
    // they must be cleared first.
    rounded.fill(Qt::transparent);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The radius is in logical pixels and does not scale with the side; a caller asking for
    // another size than the header's 120 gets differently shaped corners.
    clip.addRoundedRect(QRectF(0, 0, side, side), 27, 27);
    painter.setClipPath(clip);
    painter.drawPixmap(QRect(0, 0, side, side), icon.pixmap(QSize(side, side), devicePixelRatio));
    return rounded;
}

QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton* linkButton(const QString& text, const QIcon& icon, TextStyle style) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setIcon(icon);
    button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(style));
    return button;
}

} // namespace

namespace LicenseTexts {
QString mit() { return resourceText(QStringLiteral("mit.txt")); }
QString apache() { return resourceText(QStringLiteral("apache-2.0.txt")); }
QString isc() { return resourceText(QStringLiteral("isc.txt")); }
QString bsd3Clause() { return resourceText(QStringLiteral("bsd-3-clause.txt")); }
QString lgplNotice() { return resourceText(QStringLiteral("lgpl-notice.txt")); }
} // namespace LicenseTexts

// An empty string is treated like a missing one, each part on its own: "1.2" with an empty build
// gives "1.2 (1)".
QString versionText(const std::optional<QString>& shortVersion, const std::optional<QString>& build) {
    const QString version = shortVersion && !shortVersion->isEmpty() ? *shortVersion : QStringLiteral("0.1");
    const QString number = build && !build->isEmpty() ? *build : QStringLiteral("1");
    return version + QStringLiteral(" (") + number + QStringLiteral(")");
}

QString AboutView::defaultVersion() {
    return versionText(QStringLiteral(ORDEL_VERSION), QStringLiteral(ORDEL_BUILD_NUMBER));
}

// The order here must match the order in which the constructor adds its pages, or the switcher
// would open the wrong one. The Licences tab depends on the same condition in both places.
QStringList AboutView::tabTitles(const AboutInputs& inputs) {
    QStringList titles{inputs.aboutTabLabel};
    for (const AboutTab& tab : inputs.extraTabs)
        titles << tab.title;
    if (!inputs.licenses.isEmpty())
        titles << inputs.licensesTabLabel;
    return titles;
}

// The argument has been moved from by the time the body runs, so everything here reads inputs_
// instead.
AboutView::AboutView(AboutInputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
    setFixedSize(500, inputs_.height);
    auto* column = columnLayout(this, 0);
    column->addWidget(buildHeader());

    const QStringList titles = tabTitles(inputs_);
    // With a single tab switcher_ stays null, which setSelection has to allow for.
    if (titles.size() >= 2) {
        switcher_ = new SegmentedControl;
        switcher_->setObjectName(QStringLiteral("about.switcher"));
        for (const QString& title : titles)
            switcher_->addSegment(title);
        switcher_->setFixedWidth(320);
        column->addWidget(switcher_, 0, Qt::AlignHCenter);
        column->addSpacing(Theme::spacing(12));
        // Connected after the segments are added, because setSelection uses pages_, which is still
        // null here. Nothing may change the switcher's index before the stack exists.
        connect(switcher_, &SegmentedControl::currentIndexChanged, this, &AboutView::setSelection);
    }
    column->addWidget(new SeparatorLine(Qt::Horizontal));

    pages_ = new QStackedWidget;
    pages_->addWidget(buildAboutTab());
    // A tab without a content function still gets an empty page. Calling an empty function would
    // throw, and leaving the page out would shift the indexes of those after it.
    for (const AboutTab& tab : inputs_.extraTabs)
        pages_->addWidget(tab.content ? tab.content() : new QWidget);
    if (!inputs_.licenses.isEmpty())
        pages_->addWidget(buildLicensesTab());
    column->addWidget(pages_, 1);
}

// An index outside the pages is ignored and the current selection stays. The switcher is set as
// well because calls also come from code, not only from its own signal.
void AboutView::setSelection(int index) {
    if (index < 0 || index >= pages_->count())
        return;
    selection_ = index;
    pages_->setCurrentIndex(index);
    if (switcher_)
        switcher_->setCurrentIndex(index);
}

QWidget* AboutView::buildHeader() {
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, Theme::spacing(20), 0, Theme::spacing(12));
    column->setSpacing(Theme::spacing(10));
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("about.icon"));
    icon->setPixmap(roundedIcon(120, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* name = centred(styledLabel(inputs_.appName, TextStyle::title2, Emphasis::primary));
    name->setObjectName(QStringLiteral("about.name"));
    name->setFont(Theme::font(TextStyle::title2, QFont::Bold));
    column->addWidget(name);
    auto* version = centred(styledLabel(inputs_.version, TextStyle::caption, Emphasis::secondary));
    version->setObjectName(QStringLiteral("about.version"));
    column->addWidget(version);
    return header;
}

QWidget* AboutView::buildAboutTab() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(Theme::spacing(24), Theme::spacing(16), Theme::spacing(24), Theme::spacing(16));
    column->setSpacing(Theme::spacing(16));
    column->addStretch(1);
    auto* description = centred(styledLabel(inputs_.description, TextStyle::body, Emphasis::secondary));
    description->setObjectName(QStringLiteral("about.description"));
    description->setWordWrap(true);
    column->addWidget(description);

    if (inputs_.website) {
        auto* website = linkButton(inputs_.website->label, symbolIcon("globe", Theme::accent(palette())), TextStyle::callout);
        website->setObjectName(QStringLiteral("about.website"));
        Theme::setForeground(website, palette().color(QPalette::Link));
        // The lambda keeps its own copy of the address, since the clicked signal carries only a
        // checked flag.
        const QUrl url = inputs_.website->url;
        connect(website, &QToolButton::clicked, this, [this, url] { openLink(url); });
        column->addWidget(website, 0, Qt::AlignHCenter);
    }
    if (inputs_.support) {
        auto* support = linkButton(inputs_.support->label,
                                   symbolIcon("heart.fill", Theme::color(SystemColor::pink, palette())), TextStyle::callout);
        support->setObjectName(QStringLiteral("about.support"));
        const QColor fill = Theme::quaternaryFill(palette());
        support->setAutoRaise(false);
        // HexArgb keeps the fill's transparency; the default colour name would drop the alpha
        // channel.
        support->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 8px;"
                                              " padding: %2px %3px; }")
                                   .arg(fill.name(QColor::HexArgb))
                                   .arg(Theme::spacing(8))
                                   .arg(Theme::spacing(16)));
        const QUrl url = inputs_.support->url;
        connect(support, &QToolButton::clicked, this, [this, url] { openLink(url); });
        column->addWidget(support, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    if (inputs_.copyright) {
        // With an address the line is a button, without one a plain label; both share the object
        // name and placement below.
        QWidget* line = nullptr;
        if (inputs_.copyright->url) {
            auto* link = linkButton(inputs_.copyright->text, QIcon(), TextStyle::caption);
            Theme::setEmphasis(link, Emphasis::tertiary);
            const QUrl url = *inputs_.copyright->url;
            connect(link, &QToolButton::clicked, this, [this, url] { openLink(url); });
            line = link;
        } else {
            line = centred(styledLabel(inputs_.copyright->text, TextStyle::caption, Emphasis::tertiary));
        }
        line->setObjectName(QStringLiteral("about.copyright"));
        column->addWidget(line, 0, Qt::AlignHCenter);
    }
    return page;
}

QWidget* AboutView::buildLicensesTab() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("about.licenses"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, so no horizontal bar is needed. The vertical bar
    // is always on, so that width does not change with the number of rows.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget;
    auto* column = columnLayout(list, 0);
    for (const License& license : inputs_.licenses) {
        auto* row = new LicenseRow(license);
        // License makes a random id by default, so this name is the same from run to run only when
        // the caller sets the id.
        row->setObjectName(QStringLiteral("license.") + license.id.toString(QUuid::WithoutBraces));
        connect(row, &LicenseRow::linkActivated, this, &AboutView::openLink);
        column->addWidget(row);
    }
    column->addStretch(1);
    // The list gets its layout before it is handed over, as QScrollArea requires; the scroll area
    // then owns it.
    scroll->setWidget(list);
    return scroll;
}

// The signal goes out first, so directly connected listeners run before the desktop is asked to
// open the address. They cannot stop it.
void AboutView::openLink(const QUrl& url) {
    emit linkActivated(url);
    QDesktopServices::openUrl(url);
}

} // namespace ordel
