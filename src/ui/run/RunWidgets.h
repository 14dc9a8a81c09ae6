#pragma once

#include "kit/Theme.h"

#include <QLabel>

namespace ordel {

/// A one-line label that cuts its text in the middle when it is too long; the full text stays
/// in `fullText` (and in the tooltip, when the caller sets one).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString fullText_;
};

/// A label in a text style and emphasis.
QLabel* styledLabel(const QString& text, TextStyle style, Emphasis emphasis = Emphasis::primary,
                    QWidget* parent = nullptr);
/// The icon of a symbol, tinted, at the height of a text style.
QLabel* symbolLabel(const QString& symbol, const QColor& tint, TextStyle size, QWidget* parent = nullptr);

} // namespace ordel
