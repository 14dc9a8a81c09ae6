#pragma once

#include "kit/Theme.h"

#include <QWidget>

class QLabel;

namespace ordel {

/// A label with an icon and a title, as list and card texts show them: the icon at the height
/// of the text style, the title on one line, shortened where it does not fit.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(TextStyle style, Emphasis emphasis, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol, std::optional<QColor> tint = std::nullopt);
    void setText(const QString& text);
    QString text() const { return text_; }
    QString symbol() const { return symbol_; }
    /// Where the title is shortened: Qt::ElideNone keeps its natural size.
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayoutText();

    QLabel* icon_;
    QLabel* title_;
    QString text_;
    QString symbol_;
    Qt::TextElideMode elide_ = Qt::ElideRight;
};

} // namespace ordel
