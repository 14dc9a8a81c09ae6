#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace ordel {

/// A row of exclusive segments, each a text or an icon, exactly one of them chosen.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    int addSegment(const QString& text);
    /// An icon-only segment: `toolTip` is also its name for assistive technologies.
    int addSegment(const QIcon& icon, const QString& toolTip);
    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QAbstractButton* segment(int index) const;

signals:
    void currentIndexChanged(int index);

private:
    int add(QAbstractButton* button);

    QHBoxLayout* layout_;
    QButtonGroup* group_;
};

} // namespace ordel
