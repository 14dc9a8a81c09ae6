#include "kit/MessageBox.h"

#include "kit/Theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>

namespace ordel {

namespace {

// Main thread only, like every view.
std::deque<int> scriptedAnswers;
std::optional<Alert> recordedAlert;
int shownAlerts = 0;
const char* const kIndexProperty = "ordel.alertButton";
// Points a message line may take before it wraps, about the width desktop dialogs give theirs.
constexpr qreal kMessageReadingWidth = 320;

QMessageBox::ButtonRole qtRole(AlertButton::Role role, bool first) {
    switch (role) {
    case AlertButton::Role::cancel: return QMessageBox::RejectRole;
    case AlertButton::Role::destructive: return QMessageBox::DestructiveRole;
    case AlertButton::Role::normal: return first ? QMessageBox::AcceptRole : QMessageBox::ActionRole;
    }
    return QMessageBox::ActionRole;
}

} // namespace

QMessageBox* MessageBox::show(QWidget* parent, const Alert& alert, std::function<void(int)> onAnswer) {
    recordedAlert = alert;
    ++shownAlerts;
    if (!scriptedAnswers.empty()) {
        const int answer = scriptedAnswers.front();
        scriptedAnswers.pop_front();
        QObject* context = parent ? static_cast<QObject*>(parent) : QCoreApplication::instance();
        QTimer::singleShot(0, context, [answer, onAnswer = std::move(onAnswer)] {
            if (onAnswer)
                onAnswer(answer);
        });
        return nullptr;
    }

    QMessageBox* box = makeBox(parent, alert);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<QWidget> owner(parent);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [owner, onAnswer = std::move(onAnswer)](QAbstractButton* clicked) {
                         const QVariant index = clicked->property(kIndexProperty);
                         if (owner && onAnswer && index.isValid())
                             onAnswer(index.toInt());
                     });
    box->open();
    return box;
}

QMessageBox* MessageBox::makeBox(QWidget* parent, const Alert& alert) {
    // The title leads the dialog in bold and the message follows it: without a title bar (a
    // window-modal sheet, a tiling desktop) the window title alone would never be seen.
    const bool hasHeading = !alert.title.isEmpty();
    auto* box = new QMessageBox(alert.icon, alert.title, hasHeading ? alert.title : alert.message,
                                QMessageBox::NoButton, parent);
    if (hasHeading) {
        box->setInformativeText(alert.message);
        // The box is only as wide as its heading unless told otherwise, which folds a message
        // of one short sentence into a column of three lines.
        if (auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            const int natural = int(std::ceil(QFontMetricsF(message->font()).horizontalAdvance(alert.message)));
            message->setMinimumWidth(std::min(natural, Theme::spacing(kMessageReadingWidth)));
        }
    }
    const QList<QLabel*> labels = box->findChildren<QLabel*>();
    for (QLabel* label : labels)
        // Job names and paths in the texts are never read as markup.
        label->setTextFormat(Qt::PlainText);
    if (hasHeading) {
        const auto heading = std::find_if(labels.begin(), labels.end(),
                                          [&](const QLabel* label) { return label->text() == alert.title; });
        if (heading != labels.end())
            (*heading)->setFont(Theme::font(TextStyle::headline));
    }
    QList<QPushButton*> buttons;
    bool firstNormal = true;
    for (const AlertButton& button : alert.buttons) {
        QPushButton* pushButton = box->addButton(button.text, qtRole(button.role, firstNormal));
        if (button.role == AlertButton::Role::normal)
            firstNormal = false;
        pushButton->setProperty(kIndexProperty, int(buttons.size()));
        // Return must never reach a focused destructive button: only the default answers it.
        pushButton->setAutoDefault(false);
        buttons << pushButton;
        if (button.role == AlertButton::Role::cancel)
            box->setEscapeButton(pushButton);
    }
    const int defaultIndex = alert.defaultButton;
    if (defaultIndex >= 0 && defaultIndex < alert.buttons.size()
        && alert.buttons[defaultIndex].role != AlertButton::Role::destructive)
        box->setDefaultButton(buttons[defaultIndex]);
    return box;
}

void MessageBox::answerNext(int index) { scriptedAnswers.push_back(index); }

std::optional<Alert> MessageBox::lastAlert() { return recordedAlert; }

int MessageBox::alertCount() { return shownAlerts; }

} // namespace ordel
