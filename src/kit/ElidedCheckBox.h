#pragma once

#include <QCheckBox>

namespace ordel {

/// A check box for a name that may be long (a remote to import): the name is cut in the middle to
/// the room the box gets, as an `ElidedLabel` cuts it, so a long name never widens its window.
/// It is shown as written (an "&" is no mnemonic); the whole name is the tooltip and the
/// accessible name, and the natural width fits it whole.
class ElidedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit ElidedCheckBox(const QString& fullText, QWidget* parent = nullptr);

    const QString& fullText() const { return fullText_; }
    /// What the box shows now: the name, or the name cut in the middle.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize sizeFor(const QString& text) const;
    void elide();

    QString fullText_;
};

} // namespace ordel
