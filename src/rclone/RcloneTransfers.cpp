/*
 * Streams file contents from and to a remote and lists its folders through handle-based calls of
 * the rclone library. A read is split in two: a producer on the work queue fills a shared chunk
 * buffer and the consumer's pulls empty it, each waking the other through one condition variable.
 * An upload pulls its input on the calling thread, sends the chunks through the queue one by one
 * and ends in a commit or a close. A listing waits for its result while a second thread reports
 * counts.
 */
#include "rclone/RcloneTransfers.h"

#include "model/Cancellation.h"
#include "providers/ProviderErrors.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneLibrary.h"
#include "rclone/RcloneWorkQueue.h"


#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace ordel {

namespace {

constexpr auto kListingPollInterval = std::chrono::milliseconds(500);

/// What the producer of a read stream and its consumer share. Guarded by mutex.
struct ReadState {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<QByteArray> chunks;
    std::exception_ptr failure;
    // Nonzero from the successful open until after the close, which tells the consumer whether
    // there is a call to cancel.
    int64_t handle = 0;
    bool finished = false;
    bool abandoned = false;
};

/// Opens, reads ahead while the consumer keeps up, and closes the handle at the end.
void produceChunks(const std::shared_ptr<ReadState>& state, const QByteArray& fs, const QByteArray& remote) {
    const RcloneLibrary& library = RcloneLibrary::get();
    int64_t handle = 0;
    try {
        checkRcloneError(library.openRead(fs.constData(), remote.constData(), &handle));
        std::unique_lock lock(state->mutex);
        state->handle = handle;
        for (;;) {
            // The wait comes before each read, so with 4 chunks of 262144 bytes queued no fifth is
            // read and at most 1 MiB is held. Abandonment ends the wait too, or a dropped stream
            // would block this thread forever.
            state->changed.wait(lock, [&] { return state->abandoned || state->chunks.size() < kRcloneReadAhead; });
            if (state->abandoned)
                break;
            // The library read blocks without the mutex, so meanwhile the consumer can take queued
            // chunks and abandon() can reach the handle.
            lock.unlock();
            QByteArray buffer(kRcloneReadChunk, Qt::Uninitialized);
            char* error = nullptr;
            const int64_t count = library.read(handle, buffer.data(), kRcloneReadChunk, &error);
            checkRcloneError(error);
            lock.lock();
            if (count <= 0)
                break;
            buffer.truncate(count);
            state->chunks.push_back(std::move(buffer));
            state->changed.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(state->mutex);
        state->failure = std::current_exception();
    }
    // The handle stays published during the close, so abandon() can still interrupt it. It is 0
    // here when the open failed.
    if (handle != 0)
        library.close(handle);
    std::lock_guard lock(state->mutex);
    state->handle = 0;
    state->finished = true;
    state->changed.notify_all();
}

// The producer shares ownership of the state, so the stream can be destroyed without waiting for a
// library call to return.
class ReadStream : public ByteStream {
public:
    ReadStream(QString fs, QString remote) : fs_(std::move(fs)), remote_(std::move(remote)) {}
    ~ReadStream() override { abandon(); }

    std::optional<QByteArray> next(std::stop_token stop) override {
        throwIfCancelled(stop);
        if (!state_)
            start();
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, stop, [&] { return !state_->chunks.empty() || state_->finished; });
        if (stop.stop_requested()) {
            // abandon() locks the same mutex, which is not recursive.
            lock.unlock();
            abandon();
            throw CancellationError();
        }
        // Queued chunks go out before a failure is looked at: when the third read fails, the first
        // two pulls still deliver and the third throws.
        if (!state_->chunks.empty()) {
            QByteArray chunk = std::move(state_->chunks.front());
            state_->chunks.pop_front();
            state_->changed.notify_all();
            return chunk;
        }
        // The exchange hands the failure over once; pulls after that return nullopt.
        if (state_->failure)
            std::rethrow_exception(std::exchange(state_->failure, nullptr));
        return std::nullopt;
    }

private:
    void start() {
        // The library's set-up comes first in the process, whichever call comes first.
        ensureRcloneInitialized();
        state_ = std::make_shared<ReadState>();
        RcloneWorkQueue::submit([state = state_, fs = fs_.toUtf8(), remote = remote_.toUtf8()] {
            produceChunks(state, fs, remote);
        });
    }

    /// Stops the producer: a pending library read is cancelled; the producer closes the handle.
    void abandon() noexcept {
        if (!state_)
            return;
        std::lock_guard lock(state_->mutex);
        state_->abandoned = true;
        // While the open is still running the handle is 0 and there is nothing to cancel; the
        // producer then sees the flag at its first wait and closes.
        if (state_->handle != 0)
            RcloneLibrary::get().cancel(state_->handle);
        state_->changed.notify_all();
    }

    QString fs_;
    QString remote_;
    std::shared_ptr<ReadState> state_;
};

// Runs on its own thread, so `progress` is called there and not on the thread that asked for the
// listing. The first report follows one full interval, so a listing that ends sooner may give
// none.
void pollListing(int64_t handle, const ScanProgressHandler& progress, const std::stop_token& stop) {
    const RcloneLibrary& library = RcloneLibrary::get();
    std::mutex mutex;
    std::condition_variable_any sleeper;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // The predicate is always false, so only the timeout or a stop request ends the sleep;
            // joining the thread need not wait out the interval.
            sleeper.wait_for(lock, stop, kListingPollInterval, [] { return false; });
        }
        if (stop.stop_requested())
            return;
        int64_t files = 0, folders = 0;
        if (!library.listCount(handle, &files, &folders) || stop.stop_requested())
            return;
        if (progress)
            progress(ScanCount{files, folders});
    }
}

/// `checkRcloneError` for the calls of an upload: a create-only upload that found something at
/// its target reports that the destination appeared since the comparison.
void checkWriteError(char* error) {
    try {
        checkRcloneError(error);
    } catch (const RcloneError& failure) {
        if (failure.message == QLatin1String("ordel:targetExists"))
            throw DestinationAppearedError();
        throw;
    }
}

} // namespace

qint64 rcloneNanoseconds(const QDateTime& date) {
    constexpr qint64 kNanosecondsPerMillisecond = 1000000;
    // The division rounds down to 9223372036854 ms, so a clamped value times 1000000 still fits in
    // 64 bits. Clamping after the multiplication would be too late, as it would already have
    // overflowed.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / kNanosecondsPerMillisecond;
    const qint64 milliseconds = std::clamp(date.toMSecsSinceEpoch(), -kLimit, kLimit);
    return milliseconds * kNanosecondsPerMillisecond;
}

std::unique_ptr<ByteStream> rcloneReadStream(const QString& fs, const QString& remote) {
    return std::make_unique<ReadStream>(fs, remote);
}

qint64 rcloneWrite(const QString& fs, const QString& remote, ByteStream& input, const FileAttributes& attributes,
                   const WriteProgressHandler& progress, const std::stop_token& stop, RcloneWriteMode mode) {
    ensureRcloneInitialized();
    const RcloneLibrary& library = RcloneLibrary::get();
    const qint64 size = attributes.expectedSize.value_or(-1);
    const qint64 time = rcloneNanoseconds(attributes.modificationDate.value_or(QDateTime::currentDateTimeUtc()));
    const auto open = mode == RcloneWriteMode::createOnly ? library.openCreate : library.openWrite;
    // No handle exists yet, so a stop during the open cannot interrupt it; the checks further down
    // notice the stop once the open has succeeded.
    const int64_t handle = blocking<int64_t>([&] {
        int64_t opened = 0;
        checkWriteError(open(fs.toUtf8().constData(), remote.toUtf8().constData(), size, time, &opened));
        return opened;
    }, stop);
    const auto cancel = [&] { library.cancel(handle); };
    try {
        qint64 total = 0;
        while (const std::optional<QByteArray> chunk = input.next(stop)) {
            throwIfCancelled(stop);
            blockingCall([&] { checkRcloneError(library.write(handle, chunk->constData(), chunk->size())); }, stop,
                         cancel);
            total += chunk->size();
            if (progress)
                progress(total);
        }
        // Comes before the size check, so a stream that ended early because of a stop is not
        // reported as incomplete.
        throwIfCancelled(stop);
        // With 1000 bytes expected and 700 received this throws, and the handler below closes the
        // upload uncommitted. Without an expected size any total is accepted.
        if (attributes.expectedSize && *attributes.expectedSize != total)
            throw IncompleteTransferError(total, *attributes.expectedSize);
        blockingCall([&] { checkWriteError(library.commit(handle)); }, stop, cancel);
        return total;
    } catch (...) {
        {
            // The close removes the temporary on the remote: a stop, earlier or now, ends that too.
            const std::stop_callback interrupt(stop, cancel);
            // The close gets no stop token: with a stop already requested, blockingCall would
            // throw before running it and the handle would stay open. The callback above takes
            // over that role and, after an earlier stop, cancels as it is constructed.
            blockingNoThrow([&] { library.close(handle); });
        }
        // A library call interrupted by the stop request fails with its own text.
        throwIfCancelled(stop);
        throw;
    }
}

QByteArray rcloneListing(const QString& fs, const QString& remote, int concurrency,
                         const ScanProgressHandler& progress, const std::stop_token& stop) {
    ensureRcloneInitialized();
    const RcloneLibrary& library = RcloneLibrary::get();
    const int64_t handle = blocking<int64_t>([&] {
        int64_t started = 0;
        checkRcloneError(library.listStart(fs.toUtf8().constData(), remote.toUtf8().constData(), concurrency, &started));
        return started;
    }, stop);
    // Joined (after a stop request) when it goes, whether the wait succeeded or failed.
    std::jthread poller([handle, progress](std::stop_token pollStop) { pollListing(handle, progress, pollStop); });
    try {
        // A stop makes the wait fail with the library's own error, which the handler below turns
        // into a cancellation.
        return blocking<QByteArray>([&] {
            char* json = nullptr;
            checkRcloneError(library.listWait(handle, &json));
            return library.take(json).toUtf8();
        }, stop, [&] { library.cancel(handle); });
    } catch (const RcloneError&) {
        // A listing cut short by a stop request must never look like an ordinary failure.
        throwIfCancelled(stop);
        throw;
    }
}

} // namespace ordel
