#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ordel {

struct AlertButton {
    enum class Role { normal, cancel, destructive };
    QString text;
    Role role = Role::normal;
};

/// An alert or question: texts already localised, buttons in the order given.
struct Alert {
    /// The dialog's heading, in bold above the message; also its window title.
    QString title;
    QString message;
    QMessageBox::Icon icon = QMessageBox::Warning;
    QList<AlertButton> buttons;
    /// The button Return answers; none when negative. A destructive button never takes Return.
    int defaultButton = -1;
};

/// Every alert and question of the application goes through here. The alert opens
/// window-modal without blocking and is deleted once answered; `onAnswer` gets the index of the
/// pressed button. Escape and the title-bar close answer the cancel button when there is one.
/// Answers that come after `context` is gone are dropped.
class MessageBox {
public:
    /// The box on screen, so its owner can take the question back unanswered; null when the
    /// test hook answers instead.
    static QMessageBox* show(QWidget* parent, const Alert& alert, std::function<void(int)> onAnswer);
    /// The alert's box, set up as `show` shows it but neither shown nor connected (screenshots).
    /// Its buttons are in the order of the alert's.
    static QMessageBox* makeBox(QWidget* parent, const Alert& alert);

    /// Test hook: the next alert is not shown; it is recorded and answered with `index` from the
    /// event loop, as a user would answer it.
    static void answerNext(int index);
    /// Test hook: the alert most recently shown or answered by the hook.
    static std::optional<Alert> lastAlert();
    /// Test hook: the number of alerts shown or answered since the program started.
    static int alertCount();
};

} // namespace ordel
