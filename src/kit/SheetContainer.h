#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace ordel {

/// How a sheet looks and which keys it answers; every text already localised.
struct SheetOptions {
    QString title{};
    QString cancelLabel{};
    /// No action button when absent (or when no action handler is given).
    std::optional<QString> actionLabel{};
    bool isActionDisabled = false;
    /// A destructive action never answers Return.
    bool isActionDestructive = false;
    /// Return presses the primary button: the action, or the cancel button of a sheet without one.
    bool returnAnswers = true;
    bool showsCancel = true;
    /// The content sits in a vertical scroll area.
    bool scrollable = false;
    /// A scrolling body is no taller than its content.
    bool fitsContent = false;
    int width = 520;
    std::optional<int> minHeight{};
};

/// The height bounds of a sheet over a window whose content area is `windowContentHeight`
/// high: at most 40 less than the window, never capped below 320. A minimum above that cap
/// wins, so a tall minimum is never squeezed.
struct SheetHeightBounds {
    int minimum = 0;
    int maximum = 0;
};
SheetHeightBounds sheetHeightBounds(int windowContentHeight, std::optional<int> minHeight);
/// The height a sheet takes for content that needs `ideal`: within the bounds, except that a
/// need above the host's cap is met up to `screenHeight`, so a form over a small window shows
/// its rows instead of a sliver of them.
int sheetHeight(int ideal, SheetHeightBounds bounds, int screenHeight);

/// The common frame of modal sheets: a centred title, the caller's content, and a footer with
/// the cancel button, an optional action button and the caller's footer widgets. The frame never
/// dismisses itself: the cancel and action handlers decide (they close the sheet with `close()`,
/// other code with `dismiss()`). Escape runs the cancel handler when the cancel button is shown;
/// any other close (the title bar) runs it always, and the sheet stays unless it closes. Return
/// presses only the primary button (never a focused one), except in a multi-line field. The Quit
/// key closes the sheet as the cancel button does and then runs the host window's Quit command.
class SheetContainer : public QDialog {
    Q_OBJECT

public:
    SheetContainer(QWidget* parent, SheetOptions options, std::function<void()> onCancel,
                   std::function<void()> onAction = {});

    /// The body the caller fills: a vertical layout whose items take its full width.
    QVBoxLayout* contentLayout() const { return content_; }
    QHBoxLayout* footerLeading() const { return footerLeading_; }
    QHBoxLayout* footerTrailing() const { return footerTrailing_; }

    void setActionDisabled(bool disabled);
    bool hasAction() const { return action_ != nullptr; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* actionButton() const { return action_; }
    /// The button Return presses; null when Return is not bound.
    QPushButton* primaryButton() const;
    /// Current height bounds, from the host window's height.
    SheetHeightBounds heightBounds() const { return bounds_; }

    /// Closes the sheet without running the cancel handler.
    void dismiss();
    /// Opens the sheet window-modal on its parent without blocking; it is deleted once closed.
    void present();

    /// The content height of the window a sheet over `parent` belongs to: the window at the
    /// root of a chain of sheets, else the screen, else 800.
    static int hostContentHeight(const QWidget* parent);
    /// The height of the screen a sheet over `parent` shows on, else 800.
    static int screenHeight(const QWidget* parent);
    /// The window at the root of the chain of sheets `parent` belongs to.
    static QWidget* hostWindow(const QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBody();
    QHBoxLayout* buildFooter();
    void runCancel();
    /// The Quit key typed in the sheet: closes it, then quits through the window it holds back.
    void quitFromSheet();
    void runHandler(const std::function<void()>& handler);
    void updateHeight();
    /// Moves a shown sheet up where it would reach past the bottom of its screen.
    void keepOnScreen();
    /// The height of the title, the footer and the lines between them and the body.
    int frameHeight() const;

    SheetOptions options_;
    std::function<void()> onCancel_;
    std::function<void()> onAction_;
    QVBoxLayout* content_ = nullptr;
    QWidget* contentHolder_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QHBoxLayout* footerLeading_ = nullptr;
    QHBoxLayout* footerTrailing_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* action_ = nullptr;
    SheetHeightBounds bounds_;
    bool inHandler_ = false;
    bool dismissing_ = false;
};

} // namespace ordel
