#pragma once

#include "model/Error.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QtConcurrent>

#include <QPromise>

#include <functional>
#include <stop_token>
#include <thread>
#include <variant>

namespace ordel {

/// What work off the UI thread gave: its value, or the text of its error.
template <typename T>
using Attempt = std::variant<T, QString>;

/// Where the work of a task runs.
enum class WorkPlace {
    /// Qt's global pool, which the application waits for as it exits: work that ends soon.
    sharedPool,
    /// A thread of its own that nothing waits for: work on the network or a mount, which may
    /// not answer for long (a dead network mount never does), so it neither holds up the exit
    /// nor keeps a pool's thread.
    ownThread,
};

/// The one way a view runs work off the UI thread: `start` runs the work and applies its
/// attempt on the UI thread. Only the latest start counts: a new start or `cancel` asks the
/// running work to stop and drops its result, and nothing arrives once the owner is gone. The
/// work must not touch the owner; it gets what it needs by value. It runs where `place` says,
/// or on a pool of the owner's own.
template <typename Result>
class BackgroundTask {
public:
    using Work = std::function<Result(std::stop_token)>;
    using Apply = std::function<void(Attempt<Result>)>;

    explicit BackgroundTask(QObject* owner, WorkPlace place = WorkPlace::sharedPool)
        : owner_(owner), pool_(place == WorkPlace::sharedPool ? QThreadPool::globalInstance() : nullptr) {}
    BackgroundTask(QObject* owner, QThreadPool* pool) : owner_(owner), pool_(pool) {}
    ~BackgroundTask() { stop_.request_stop(); }
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    void start(Work work, Apply apply) {
        stop_.request_stop();
        stop_ = std::stop_source();
        const quint64 generation = ++generation_;
        running_ = true;
        // The watcher is the owner's child: once the owner is destroyed it can no longer report.
        auto* watcher = new QFutureWatcher<Attempt<Result>>(owner_);
        QObject::connect(watcher, &QFutureWatcherBase::finished, owner_,
                         [this, watcher, generation, apply = std::move(apply)] {
                             watcher->deleteLater();
                             if (generation != generation_)
                                 return;
                             running_ = false;
                             apply(watcher->result());
                         });
        auto attempt = [work = std::move(work), token = stop_.get_token()]() -> Attempt<Result> {
            try {
                return work(token);
            } catch (const std::exception& failure) {
                return errorText(failure);
            }
        };
        if (pool_) {
            watcher->setFuture(QtConcurrent::run(pool_, std::move(attempt)));
            return;
        }
        QPromise<Attempt<Result>> promise;
        promise.start();
        watcher->setFuture(promise.future());
        std::thread([promise = std::move(promise), attempt = std::move(attempt)]() mutable {
            promise.addResult(attempt());
            promise.finish();
        }).detach();
    }

    /// Stops the running work, if any, and drops its result.
    void cancel() {
        stop_.request_stop();
        ++generation_;
        running_ = false;
    }

    /// Whether the latest start has not applied its result yet.
    bool isRunning() const { return running_; }
    /// Raised by every start and cancel: a result computed for an older generation is stale.
    quint64 generation() const { return generation_; }

private:
    QObject* owner_;
    /// None: a thread of its own.
    QThreadPool* pool_;
    std::stop_source stop_;
    quint64 generation_ = 0;
    bool running_ = false;
};

} // namespace ordel
