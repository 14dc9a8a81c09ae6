#include "kit/ConnectionTestResult.h"

#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ordel {

ConnectionTestResult::ConnectionTestResult(QWidget* parent) : QWidget(parent) {
    auto* row = rowLayout(this, 4);
    icon_ = symbolLabel({}, {}, 0, this);
    text_ = styledLabel({}, TextStyle::body, Emphasis::primary, this);
    text_->setObjectName(QStringLiteral("sftp.testOutcome"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    hide();
}

void ConnectionTestResult::showResult(ConnectionTestOutcome::Kind kind, const QString& text) {
    QString symbol = QStringLiteral("xmark.octagon.fill");
    SystemColor colour = SystemColor::red;
    switch (kind) {
    case ConnectionTestOutcome::Kind::success:
        symbol = QStringLiteral("checkmark.circle.fill");
        colour = SystemColor::green;
        break;
    case ConnectionTestOutcome::Kind::folderMissing:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        colour = SystemColor::orange;
        break;
    case ConnectionTestOutcome::Kind::failed:
        break;
    }
    text_->setText(text);
    const QColor tint = Theme::color(colour, palette());
    showSymbol(icon_, symbol, tint, Theme::spacing(16));
    Theme::setForeground(text_, tint);
    show();
}

void ConnectionTestResult::clear() { hide(); }

} // namespace ordel
