#pragma once

#include "app/JobOutcome.h"

#include <QLabel>

namespace ordel {

/// The last stored result of a job in one symbol with a tooltip, at the size of the text
/// style it stands in.
class JobOutcomeIcon : public QLabel {
    Q_OBJECT
public:
    explicit JobOutcomeIcon(QWidget* parent = nullptr);
    void setResult(const std::optional<SyncResult>& result);
    /// What is shown now (for tests and the screenshot tool).
    const OutcomeSymbol& outcome() const { return outcome_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();
    OutcomeSymbol outcome_;
};

} // namespace ordel
