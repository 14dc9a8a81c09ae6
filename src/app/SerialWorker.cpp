#include "app/SerialWorker.h"

namespace ordel {

// thread_ is declared last, so the mutex, condition and queue exist before run can touch them.
SerialWorker::SerialWorker() : thread_([this](std::stop_token stop) { run(stop); }) {}

SerialWorker::~SerialWorker() {
    thread_.request_stop();
    thread_.join();
}

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SerialWorker::run(std::stop_token stop) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // Wakes for a task or a stop; after a stop it no longer blocks, so the loop goes on
            // through the remaining tasks.
            wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
            // A stop ends the thread only once the queue is drained.
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs unlocked, so a long task does not hold up post, and a task may itself post.
        task();
    }
}

} // namespace ordel
