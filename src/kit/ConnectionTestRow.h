#pragma once

#include "kit/BackgroundTask.h"
#include "model/ConnectionTestOutcome.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace ordel {

class BusyLabel;
class ConnectionTestResult;

/// The Test button of a form and, beside it, where its connection test stands: a spinner and
/// "Connecting…" while it runs, then its outcome; a note of the owner's (why the form cannot
/// be tested) while there is neither. The test runs on a thread of its own with a stop token:
/// the row's going stops it, and the exit never waits for it.
class ConnectionTestRow : public QWidget {
    Q_OBJECT
public:
    /// One run of the test, made on the UI thread as Test is pressed.
    struct Run {
        /// Runs off the UI thread with copies of what it needs; a throw shows as a failure.
        std::function<ConnectionTestOutcome(std::stop_token)> test;
        /// On the UI thread once the test has ended: keeps what else the test found and says
        /// whether its outcome still describes the form (false drops it). Unset: it does.
        std::function<bool()> ended;
    };

    /// `name` names the button; `prepare` makes each run.
    ConnectionTestRow(const QString& name, std::function<Run()> prepare, QWidget* parent = nullptr);

    /// Whether the form can be tested now, and if not why, as the button's tooltip. The button
    /// is off while a test runs in any case.
    void setTestable(bool testable, const QString& whyNot = {});
    /// Shown while no test runs and no outcome is shown.
    void setNote(const QString& note);
    /// The form changed: the outcome shown no longer applies. A running test goes on.
    void clearOutcome();

    bool isTesting() const { return task_.isRunning(); }
    const std::optional<ConnectionTestOutcome>& outcome() const { return outcome_; }
    /// The outcome's text, else the note; nothing while a test runs.
    QString shownText() const;
    QPushButton* button() const { return button_; }
    BusyLabel* progress() const { return progress_; }
    ConnectionTestResult* result() const { return result_; }

signals:
    /// A test started or ended: controls of the owner that wait for it follow.
    void testingChanged(bool testing);

private:
    void start();
    void refresh();

    std::function<Run()> prepare_;
    bool testable_ = false;
    std::optional<ConnectionTestOutcome> outcome_;
    QString note_;
    QPushButton* button_;
    BusyLabel* progress_;
    ConnectionTestResult* result_;
    QLabel* noteLabel_;
    BackgroundTask<ConnectionTestOutcome> task_{this, WorkPlace::ownThread};
};

} // namespace ordel
