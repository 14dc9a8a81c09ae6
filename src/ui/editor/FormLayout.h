#pragma once

#include <QFrame>
#include <QScrollArea>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace ordel {

/// A scrolling page of sections stacked at the top, 22 points apart, 20 points of margin.
class FormPage : public QScrollArea {
    Q_OBJECT
public:
    explicit FormPage(QWidget* parent = nullptr);
    void addSection(QWidget* section);
    /// Removes and deletes every section.
    void clear();
    QVBoxLayout* sections() const { return sections_; }

private:
    QVBoxLayout* sections_;
};

/// A titled, rounded box of rows with hairline separators between them and an optional note
/// under it. An empty header or footer takes no room.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header = {}, const QString& footer = {}, QWidget* parent = nullptr);
    /// A section whose header is the caller's widget (a title with buttons).
    explicit FormSection(QWidget* header, QWidget* parent = nullptr);

    /// Adds a row below the others, with a separator above every row but the first.
    void addRow(QWidget* row);
    void setFooter(const QString& footer);
    QLabel* footer() const { return footer_; }
    int rowCount() const { return rowCount_; }

private:
    void build(QWidget* header);

    QFrame* box_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* footer_ = nullptr;
    int rowCount_ = 0;
};

/// A label and its control: the control fills the rest of the row, or sits at the far end
/// at its own size.
QWidget* formRow(const QString& label, QWidget* control, bool fills = false);

/// The hairline between two rows, inset on its leading side.
QWidget* rowSeparator(QWidget* parent);

/// Gives the labels before the fields of several sections one width, the widest one's (and at
/// least `atLeast`), so that the fields of every section start at one column.
void alignFieldLabels(const QList<QLabel*>& labels, int atLeast = 0);

} // namespace ordel
