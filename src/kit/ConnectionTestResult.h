#pragma once

#include "model/ConnectionTestOutcome.h"

#include <QWidget>

class QLabel;

namespace ordel {

/// The text shown for an outcome: the failure's own message, else the kind's text.
QString connectionTestText(const ConnectionTestOutcome& outcome);

/// The one-line result of a connection test under its button: the symbol and colour of the
/// outcome's kind beside the text, which can be selected. Hidden until a result is shown.
class ConnectionTestResult : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionTestResult(QWidget* parent = nullptr);
    void showOutcome(const ConnectionTestOutcome& outcome);
    /// Hides the line: no test has ended, or one is running.
    void clear();
    QLabel* label() const { return text_; }

private:
    QLabel* icon_;
    QLabel* text_;
};

} // namespace ordel
