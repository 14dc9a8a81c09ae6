#pragma once

#include "model/LogService.h"

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent>

#include <functional>
#include <memory>
#include <stop_token>

namespace ordel {

/// Runs work off the UI thread where only the latest request counts: a new start asks the
/// previous work to stop, and a result that arrives after a newer start is dropped. Results
/// are applied on the UI thread, never after the owner is gone. The work runs on `pool`.
template <typename Result>
class LatestTask {
public:
    explicit LatestTask(QObject* owner, QThreadPool* pool = QThreadPool::globalInstance()) : owner_(owner), pool_(pool) {}
    ~LatestTask() { stop_.request_stop(); }

    void start(std::function<Result(std::stop_token)> work, std::function<void(Result)> apply) {
        stop_.request_stop();
        stop_ = std::stop_source();
        const quint64 generation = ++generation_;
        auto* watcher = new QFutureWatcher<Result>(owner_);
        QObject::connect(watcher, &QFutureWatcherBase::finished, owner_, [this, watcher, generation, apply] {
            watcher->deleteLater();
            if (generation != generation_)
                return;
            // A failed computation leaves the window as it was; the failure goes to the log.
            try {
                apply(watcher->result());
            } catch (const std::exception& failure) {
                LogService::log(QStringLiteral("Compare window work failed: ") + QString::fromUtf8(failure.what()),
                                LogLevel::error, QStringLiteral("App"));
            }
        });
        watcher->setFuture(QtConcurrent::run(pool_, [work, token = stop_.get_token()] { return work(token); }));
    }
    /// Drops the result of any work still running.
    void cancel() {
        stop_.request_stop();
        ++generation_;
    }
    quint64 generation() const { return generation_; }

private:
    QObject* owner_;
    QThreadPool* pool_;
    std::stop_source stop_;
    quint64 generation_ = 0;
};

} // namespace ordel
