#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ordel {

/// Lets work on other threads hand results to an object on the UI thread for as long as the
/// object lives: `post` queues a call to it, and once `cut` has run nothing more arrives.
/// Queued calls still pending when the object is destroyed are discarded by Qt with it.
/// Guarded by mutex_, so a post never races the object's destruction.
template <typename Target>
class UiLifeline {
public:
    explicit UiLifeline(Target* target) : target_(target) {}

    /// Callable from any thread; never waits for the UI thread.
    void post(std::function<void(Target&)> call) {
        std::lock_guard lock(mutex_);
        if (!target_)
            return;
        Target* target = target_;
        QMetaObject::invokeMethod(target, [target, call = std::move(call)] { call(*target); }, Qt::QueuedConnection);
    }

    /// Called by the target's destructor, on the UI thread.
    void cut() {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }

private:
    std::mutex mutex_;
    Target* target_;
};

/// Runs `work` on a thread of its own (never the caller's), then `done` with its result on
/// the lifeline's target thread. The thread is detached: nothing waits for it.
template <typename Target, typename Work, typename Done>
void runInBackground(const std::shared_ptr<UiLifeline<Target>>& lifeline, Work work, Done done) {
    std::thread([lifeline, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        lifeline->post([result = std::move(result), done = std::move(done)](Target& target) mutable {
            done(target, std::move(result));
        });
    }).detach();
}

} // namespace ordel
