/*
 * Runs blocking work on detached threads that are reused while work keeps coming, and lets a
 * caller wait for one piece of it. A waiting caller keeps the completion record on its own stack,
 * the pool thread fills it in, and the result or exception crosses back under its mutex.
 */
#include "rclone/RcloneWorkQueue.h"

#include "model/Cancellation.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ordel {

namespace {

/// An idle thread leaves the pool after this long without work.
constexpr std::chrono::seconds kIdleLifetime{30};

// Guarded by mutex; items run outside it.
class Pool {
public:
    void submit(std::function<void()> item) {
        std::lock_guard lock(mutex);
        items.push_back(std::move(item));
        // A woken thread counts as idle until it takes its item, so the queue length is compared
        // instead of testing for zero idle threads. With one idle thread, a first item wakes it
        // and a second one queued at once (2 > 1) starts a new thread.
        if (qsizetype(items.size()) > idle)
            std::thread([this] { work(); }).detach();
        else
            available.notify_one();
    }

private:
    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            const bool hasItem = available.wait_for(lock, kIdleLifetime, [this] { return !items.empty(); });
            --idle;
            if (!hasItem)
                return;
            std::function<void()> item = std::move(items.front());
            items.pop_front();
            lock.unlock();
            // An exception leaving an item would end the process, so items must catch their own.
            item();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable available;
    std::deque<std::function<void()>> items;
    qsizetype idle = 0;
};

Pool& pool() {
    // Never destroyed: detached threads may still wait on it while the process exits.
    static Pool* shared = new Pool;
    return *shared;
}

/// The completion of one submitted body.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr failure;
};

} // namespace

void RcloneWorkQueue::submit(std::function<void()> item) { pool().submit(std::move(item)); }

void blockingCall(const std::function<void()>& body, const std::stop_token& stop,
                  const std::function<void()>& onCancel) {
    throwIfCancelled(stop);
    Completion completion;
    RcloneWorkQueue::submit([&] {
        std::exception_ptr failure;
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(completion.mutex);
        completion.failure = failure;
        completion.finished = true;
        // Notified under the mutex, so the waiter cannot return and destroy `completion` while it
        // is still in use here.
        completion.done.notify_all();
    });
    {
        // Constructed before the lock, so the hook never runs on this thread with the mutex held.
        // Its destructor waits for a running `onCancel`, so whatever that refers to need only live
        // until this call returns.
        std::stop_callback cancelHook(stop, [&] {
            if (onCancel)
                onCancel();
        });
        std::unique_lock lock(completion.mutex);
        completion.done.wait(lock, [&] { return completion.finished; });
    }
    if (completion.failure)
        std::rethrow_exception(completion.failure);
}

void blockingNoThrow(const std::function<void()>& body) noexcept {
    try {
        blockingCall(body);
    } catch (...) {
    }
}

} // namespace ordel
