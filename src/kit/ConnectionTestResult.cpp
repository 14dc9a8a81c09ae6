/*
 * Shows how a connection test ended as one line of symbol and text. connectionTestText picks the
 * words and showOutcome the look, each by the outcome's kind, so a new kind needs a case in both.
 * The widget starts hidden, showOutcome fills it before it appears, and clear hides it again.
 */
#include "kit/ConnectionTestResult.h"

#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "kit/Theme.h"
#include "model/Texts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace ordel {

QString connectionTestText(const ConnectionTestOutcome& outcome) {
    switch (outcome.kind) {
    case ConnectionTestOutcome::Kind::success: return localized("sftp.test.success");
    case ConnectionTestOutcome::Kind::folderMissing: return localized("sftp.test.folderMissing");
    case ConnectionTestOutcome::Kind::failed: break;
    }
    // Reached for a failure, the one kind that shows the message it carries.
    return outcome.message;
}

ConnectionTestResult::ConnectionTestResult(QWidget* parent) : QWidget(parent) {
    auto* row = rowLayout(this, 4);
    icon_ = symbolLabel({}, {}, 0, this);
    text_ = styledLabel({}, TextStyle::body, Emphasis::primary, this);
    text_->setObjectName(QStringLiteral("sftp.testOutcome"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(icon_);
    row->addWidget(text_, 1);
    // Hidden explicitly, so that showing the parent does not bring up an empty line.
    hide();
}

void ConnectionTestResult::showOutcome(const ConnectionTestOutcome& outcome) {
    QString symbol = QStringLiteral("xmark.octagon.fill");
    SystemColor colour = SystemColor::red;
    switch (outcome.kind) {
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
    text_->setText(connectionTestText(outcome));
    const QColor tint = Theme::color(colour, palette());
    showSymbol(icon_, symbol, tint, Theme::spacing(16));
    Theme::setForeground(text_, tint);
    show();
}

// The text stays in the label, so label() still holds the last outcome's words while the line is
// hidden.
void ConnectionTestResult::clear() { hide(); }

} // namespace ordel
