#include "kit/RowColours.h"

#include "kit/Labels.h"
#include "kit/SymbolIcons.h"
#include "kit/Theme.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>

namespace ordel {

namespace {

const char* const kRowIconProperty = "ordel.rowIcon";

/// Only the active and inactive colours: a disabled row keeps the greyed text of its palette.
void setRowForeground(QWidget* label, const QColor& colour) {
    QPalette palette = label->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
    }
    label->setPalette(palette);
}

void paintRow(QWidget* row, const RowColours& colours) {
    QList<QLabel*> labels = row->findChildren<QLabel*>();
    if (auto* label = qobject_cast<QLabel*>(row))
        labels.append(label);
    for (QLabel* label : labels) {
        if (const QString symbol = label->property(kRowIconProperty).toString(); !symbol.isEmpty()) {
            showSymbol(label, symbol, colours.primary, label->pixmap().deviceIndependentSize().toSize().width());
            continue;
        }
        setRowForeground(label, Theme::emphasisOf(label) == Emphasis::primary ? colours.primary : colours.secondary);
    }
}

// The view paints the highlight under its row widgets but cannot tell their labels about it.
class RowSelectionFollower : public QObject {
public:
    explicit RowSelectionFollower(QAbstractItemView* view) : QObject(view), view_(view), viewport_(view->viewport()) {
        view->installEventFilter(this);
        viewport_->installEventFilter(this);
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &RowSelectionFollower::recolour);
        recolour();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A row widget is shown once the view has tied it to its row (it may have been polished
        // before, to measure it). The viewport is compared as kept: events still come while the
        // view is being destroyed, when it can no longer be asked for its viewport.
        if (watched == viewport_ && event->type() == QEvent::ChildAdded) {
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
        } else if (event->type() == QEvent::Show && watched->parent() == viewport_) {
            recolour();
        } else if (watched == view_ && event->type() == QEvent::PaletteChange) {
            // The emphasis levels are recoloured for the new scheme too; this comes after them.
            QMetaObject::invokeMethod(this, &RowSelectionFollower::recolour, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void recolour() {
        const QAbstractItemModel* model = view_->model();
        const QModelIndex root = view_->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            for (int column = 0; column < model->columnCount(root); ++column) {
                const QModelIndex index = model->index(row, column, root);
                if (QWidget* widget = view_->indexWidget(index))
                    paintRow(widget, rowColours(view_->palette(), view_->selectionModel()->isSelected(index)));
            }
    }

    QAbstractItemView* view_;
    QWidget* viewport_;
};

} // namespace

RowColours rowColours(const QPalette& palette, bool selected) {
    if (!selected)
        return {palette.color(QPalette::Text), Theme::foreground(Emphasis::secondary, palette)};
    // The emphasis levels mixed over the highlight instead of the window.
    QPalette highlight = palette;
    highlight.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    highlight.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    return {palette.color(QPalette::HighlightedText), Theme::foreground(Emphasis::secondary, highlight)};
}

QLabel* rowSymbolLabel(const QString& symbol, int side) {
    QLabel* label = symbolLabel(symbol, {}, side);
    label->setProperty(kRowIconProperty, symbol);
    return label;
}

void followRowSelection(QAbstractItemView* view) {
    new RowSelectionFollower(view);
}

} // namespace ordel
