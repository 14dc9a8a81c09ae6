#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

namespace ordel {

/// A full-width strip over a tint of one colour; the banners below derive from it.
class TintedStrip : public QWidget {
public:
    TintedStrip(QColor tint, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
};

/// An error text on an orange tint, with a button that copies the text and a close button.
/// The banner never removes itself: closing only emits `dismissRequested`, and the owner decides.
class ErrorBanner : public TintedStrip {
    Q_OBJECT

public:
    ErrorBanner(const QString& message, const QString& copyHelp, QWidget* parent = nullptr);

    /// The copy button shows its confirmation for 1.5 s after a copy.
    bool showsCopied() const { return copied_; }

signals:
    void dismissRequested();

private:
    void copyMessage();
    void showCopied(bool copied);

    QString message_;
    bool copied_ = false;
    QToolButton* copy_ = nullptr;
};

/// A confirmation on a green tint with a close button; 3 s after it appears it asks to be
/// dismissed by itself. The timer dies with the banner: a banner destroyed early says nothing.
class SuccessBanner : public TintedStrip {
    Q_OBJECT

public:
    explicit SuccessBanner(const QString& message, QWidget* parent = nullptr);

    static constexpr int kAutoDismissMilliseconds = 3000;

signals:
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
};

} // namespace ordel
