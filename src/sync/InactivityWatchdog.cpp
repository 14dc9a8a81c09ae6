/*
 * Calls a handler once when a watched path has shown no activity for its limit. Callers register
 * with watch and report progress with touch, while one background thread sleeps until the earliest
 * test is due. Entries are keyed by id, with a second index from path to id for touch; one mutex
 * guards both. The generation counter tells the thread that a new entry may be due sooner than the
 * one it waits for.
 */
#include "sync/InactivityWatchdog.h"

#include <algorithm>

namespace ordel {

namespace {

constexpr double kLongestTestPeriod = 5.0;

SyncClock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<SyncClock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

InactivityWatchdog::Watch::~Watch() {
    if (owner_)
        owner_->unwatch(id_);
}

InactivityWatchdog::InactivityWatchdog() : thread_([this](std::stop_token stop) { run(stop); }) {}

InactivityWatchdog::~InactivityWatchdog() {
    thread_.request_stop();
    thread_.join();
}

InactivityWatchdog::Watch InactivityWatchdog::watch(const QString& path, double limitSeconds, Handler onTimeout) {
    const auto now = SyncClock::now();
    const auto limit = toDuration(std::max(limitSeconds, 0.0));
    // A 60 s limit is tested every 5 s, so its handler is due between 60 and about 65 s after the
    // last activity; a 2 s limit is tested every 2 s.
    const auto period = toDuration(std::clamp(limitSeconds, 0.001, kLongestTestPeriod));
    std::lock_guard lock(mutex_);
    const uint64_t id = nextId_++;
    entries_.emplace(id, Entry{path, limit, period, now, now + period, std::move(onTimeout)});
    // A second watch on the same path takes over this index, so touch then reaches only the newer
    // entry.
    idByPath_.insert(path, id);
    ++generation_;
    wake_.notify_all();
    return Watch(this, id);
}

void InactivityWatchdog::touch(const QString& path) {
    std::lock_guard lock(mutex_);
    const auto id = idByPath_.constFind(path);
    if (id == idByPath_.cend())
        return;
    // The thread is not woken: the test time stays the same, and the test reads the new activity
    // time.
    if (auto entry = entries_.find(*id); entry != entries_.end())
        entry->second.lastActivity = SyncClock::now();
}

void InactivityWatchdog::unwatch(uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto entry = entries_.find(id);
    // Normal after a timeout, since takeTimedOut has already removed the entry.
    if (entry == entries_.end())
        return;
    // The path may belong to a newer watch by now, whose index entry must stay.
    if (idByPath_.value(entry->second.path) == id)
        idByPath_.remove(entry->second.path);
    entries_.erase(entry);
}

std::vector<InactivityWatchdog::Handler> InactivityWatchdog::takeTimedOut(SyncClock::time_point now) {
    std::vector<Handler> timedOut;
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = it->second;
        if (entry.nextTest > now) {
            ++it;
        } else if (now - entry.lastActivity >= entry.limit) {
            timedOut.push_back(std::move(entry.onTimeout));
            if (idByPath_.value(entry.path) == it->first)
                idByPath_.remove(entry.path);
            it = entries_.erase(it);
        } else {
            entry.nextTest = now + entry.period;
            ++it;
        }
    }
    return timedOut;
}

void InactivityWatchdog::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        const uint64_t seen = generation_;
        const auto changed = [&] { return generation_ != seen; };
        if (entries_.empty()) {
            wake_.wait(lock, stop, changed);
            continue;
        }
        const auto due = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
                             return a.second.nextTest < b.second.nextTest;
                         })->second.nextTest;
        // True means a new entry arrived, so the earliest test must be worked out again.
        if (wake_.wait_until(lock, stop, due, changed) || stop.stop_requested())
            continue;
        std::vector<Handler> timedOut = takeTimedOut(SyncClock::now());
        // Handlers run without the lock, so they can call watch, touch or unwatch without
        // deadlock.
        lock.unlock();
        for (Handler& handler : timedOut)
            handler();
        lock.lock();
    }
}

} // namespace ordel
