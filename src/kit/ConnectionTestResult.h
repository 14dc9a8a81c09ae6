#pragma once

#include "kit/BackgroundTask.h"
#include "model/ConnectionTestOutcome.h"

#include <QWidget>

class QLabel;

namespace ordel {

/// What a test that ran off the UI thread came to: its outcome, or a failure of its own.
inline ConnectionTestOutcome outcomeOf(const Attempt<ConnectionTestOutcome>& finished) {
    if (const auto* outcome = std::get_if<ConnectionTestOutcome>(&finished))
        return *outcome;
    return ConnectionTestOutcome::failed(std::get<QString>(finished));
}

/// The one-line result of a connection test under its button: the symbol and colour of the
/// outcome's kind beside the text, which can be selected. Hidden until a result is shown.
class ConnectionTestResult : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionTestResult(QWidget* parent = nullptr);
    void showResult(ConnectionTestOutcome::Kind kind, const QString& text);
    /// Hides the line: no test has ended, or one is running.
    void clear();
    QLabel* label() const { return text_; }

private:
    QLabel* icon_;
    QLabel* text_;
};

} // namespace ordel
