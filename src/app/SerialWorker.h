#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ordel {

/// One background thread that runs its tasks one after the other, in the order they were
/// posted. Destruction runs what is still queued, then ends the thread, so work handed over
/// before quitting (a configuration save) is not lost.
/// Guarded by mutex_.
class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    /// Never waits for the thread.
    void post(std::function<void()> task);

private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> tasks_;
    std::jthread thread_;
};

} // namespace ordel
