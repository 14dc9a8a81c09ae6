#pragma once

#include "model/Cancellation.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace ordel {

class SftpSession;

/// Lends sessions to concurrent tasks: idle sessions go out last-in first-out (the most
/// recently used connection is the warmest), waiting tasks are served first-in first-out, and
/// a released session goes straight to the oldest waiter. It opens and closes nothing.
/// Guarded by mutex_.
template <typename Session>
class ConnectionPool {
public:
    explicit ConnectionPool(std::vector<Session> sessions) : available_(std::move(sessions)) {}
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    /// An idle session, or the next released one. Throws `CancellationError` when `stop` is
    /// requested while waiting.
    Session acquire(std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        if (!available_.empty()) {
            Session session = std::move(available_.back());
            available_.pop_back();
            return session;
        }
        Waiter waiter;
        waiters_.push_back(&waiter);
        waiter.wake.wait(lock, stop, [&] { return waiter.handed.has_value(); });
        if (!waiter.handed) {
            std::erase(waiters_, &waiter);
            throw CancellationError();
        }
        return std::move(*waiter.handed);
    }

    void release(Session session) {
        std::lock_guard lock(mutex_);
        if (waiters_.empty()) {
            available_.push_back(std::move(session));
            return;
        }
        Waiter* oldest = waiters_.front();
        waiters_.pop_front();
        oldest->handed = std::move(session);
        oldest->wake.notify_one();
    }

    /// Idle sessions right now.
    std::size_t idleCount() const {
        std::lock_guard lock(mutex_);
        return available_.size();
    }
    /// Tasks waiting right now.
    std::size_t waiterCount() const {
        std::lock_guard lock(mutex_);
        return waiters_.size();
    }

private:
    struct Waiter {
        std::condition_variable_any wake;
        std::optional<Session> handed;
    };

    mutable std::mutex mutex_;
    std::vector<Session> available_;
    std::deque<Waiter*> waiters_;
};

using SFTPConnectionPool = ConnectionPool<std::shared_ptr<SftpSession>>;

/// One borrowed session, given back to its pool on every way out. Without a pool it stands
/// for the primary session, which is never put into a pool.
class SessionLease {
public:
    SessionLease(std::shared_ptr<SFTPConnectionPool> pool, std::shared_ptr<SftpSession> primary,
                 std::stop_token stop = {})
        : pool_(std::move(pool)), session_(pool_ ? pool_->acquire(stop) : std::move(primary)) {}
    ~SessionLease() {
        if (pool_)
            pool_->release(std::move(session_));
    }
    SessionLease(const SessionLease&) = delete;
    SessionLease& operator=(const SessionLease&) = delete;

    SftpSession& operator*() const { return *session_; }
    SftpSession* operator->() const { return session_.get(); }

private:
    std::shared_ptr<SFTPConnectionPool> pool_;
    std::shared_ptr<SftpSession> session_;
};

} // namespace ordel
