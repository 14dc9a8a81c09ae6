#pragma once

#include "sync/SyncProgress.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ordel {

/// Ends file attempts that make no progress for too long. One thread serves every attempt of an
/// engine: each watched attempt is tested every min(limit, 5) s from its start, and times out at
/// the first test that finds at least `limit` seconds since its last activity. A stalled attempt
/// therefore ends between the limit and the limit plus one test period after its last activity.
/// Guarded by mutex_; timeout handlers run outside it.
class InactivityWatchdog {
public:
    using Handler = std::function<void()>;

    /// Unwatches its attempt when destroyed.
    class Watch {
    public:
        Watch(InactivityWatchdog* owner, uint64_t id) : owner_(owner), id_(id) {}
        Watch(Watch&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        Watch& operator=(Watch&&) = delete;
        ~Watch();

    private:
        InactivityWatchdog* owner_;
        uint64_t id_;
    };

    InactivityWatchdog();
    ~InactivityWatchdog();
    InactivityWatchdog(const InactivityWatchdog&) = delete;
    InactivityWatchdog& operator=(const InactivityWatchdog&) = delete;

    /// Starts watching the attempt on `path`; its activity begins now. `onTimeout` runs at most once.
    [[nodiscard]] Watch watch(const QString& path, double limitSeconds, Handler onTimeout);
    /// New activity of the attempt on `path`; nothing when that path is not watched.
    void touch(const QString& path);

private:
    struct Entry {
        QString path;
        SyncClock::duration limit;
        SyncClock::duration period;
        SyncClock::time_point lastActivity;
        SyncClock::time_point nextTest;
        Handler onTimeout;
    };

    void unwatch(uint64_t id);
    void run(std::stop_token stop);
    std::vector<Handler> takeTimedOut(SyncClock::time_point now);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::map<uint64_t, Entry> entries_;
    QHash<QString, uint64_t> idByPath_;
    uint64_t nextId_ = 1;
    uint64_t generation_ = 0;
    std::jthread thread_;
};

} // namespace ordel
