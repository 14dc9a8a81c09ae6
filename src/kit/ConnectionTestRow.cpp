/*
 * Runs a form's connection test off the UI thread and shows where it stands. The state is the
 * task, the outcome, the note and whether the form is testable; a change to one of them is
 * followed by refresh, which derives from them what is visible and enabled. A press of the button
 * takes a run from the owner, starts it and reports the start; its end settles the outcome,
 * refreshes and reports in turn.
 */
#include "kit/ConnectionTestRow.h"

#include "kit/BusySpinner.h"
#include "kit/ConnectionTestResult.h"
#include "kit/Labels.h"
#include "kit/Layouts.h"
#include "model/Texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ordel {

ConnectionTestRow::ConnectionTestRow(const QString& name, std::function<Run()> prepare, QWidget* parent)
    : QWidget(parent), prepare_(std::move(prepare)), button_(new QPushButton(localized("sftp.test"), this)),
      progress_(new BusyLabel(localized("status.connecting"), this)), result_(new ConnectionTestResult(this)),
      noteLabel_(styledLabel({}, TextStyle::body, Emphasis::secondary, this)) {
    button_->setObjectName(name);
    // Otherwise Enter in a dialog's field could press Test instead of the dialog's own button.
    button_->setAutoDefault(false);
    noteLabel_->setWordWrap(true);
    QHBoxLayout* layout = rowLayout(this, 10);
    layout->addWidget(button_, 0, Qt::AlignTop);
    layout->addWidget(progress_);
    layout->addWidget(result_, 1);
    layout->addWidget(noteLabel_, 1);
    layout->addStretch(0);
    connect(button_, &QPushButton::clicked, this, &ConnectionTestRow::start);
    refresh();
}

void ConnectionTestRow::setTestable(bool testable, const QString& whyNot) {
    testable_ = testable;
    button_->setToolTip(whyNot);
    refresh();
}

void ConnectionTestRow::setNote(const QString& note) {
    note_ = note;
    refresh();
}

void ConnectionTestRow::clearOutcome() {
    outcome_.reset();
    refresh();
}

QString ConnectionTestRow::shownText() const {
    if (isTesting())
        return {};
    return outcome_ ? connectionTestText(*outcome_) : note_;
}

void ConnectionTestRow::start() {
    if (isTesting() || !testable_)
        return;
    Run run = prepare_();
    outcome_.reset();
    task_.start(std::move(run.test), [this, ended = std::move(run.ended)](const Attempt<ConnectionTestOutcome>& finished) {
        // Asked after a failure too. On false the outcome stays empty, as it was reset at the
        // start, and the row falls back to the note.
        const bool applies = !ended || ended();
        if (applies) {
            const auto* outcome = std::get_if<ConnectionTestOutcome>(&finished);
            outcome_ = outcome ? *outcome : ConnectionTestOutcome::failed(std::get<QString>(finished));
        }
        refresh();
        emit testingChanged(false);
    });
    // After the task's start, since refresh reads isTesting(). The end arrives through the event
    // loop, so testingChanged(true) comes before its false.
    refresh();
    emit testingChanged(true);
}

// At most one of spinner, outcome and note is visible, and they take precedence in that order.
void ConnectionTestRow::refresh() {
    const bool testing = isTesting();
    button_->setEnabled(testable_ && !testing);
    progress_->setVisible(testing);
    if (outcome_ && !testing)
        result_->showOutcome(*outcome_);
    else
        result_->clear();
    noteLabel_->setText(note_);
    noteLabel_->setVisible(!testing && !outcome_ && !note_.isEmpty());
}

} // namespace ordel
