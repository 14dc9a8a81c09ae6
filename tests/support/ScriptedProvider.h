/*
 * Serves SyncProvider calls from an in-memory map, with faults scripted per path beforehand. A
 * test fills the items and scripts through the setup calls, hands the object to the code being
 * tested, then reads back contents, attempt counts and the call log. One mutex guards the items,
 * scripts and logs, and is released while a write or a folder creation waits, so calls from
 * several threads can overlap. The folder-creation delay is a plain field read without that mutex,
 * so set it before worker threads start.
 */
#pragma once

// A scripted fake backend, for fault paths only: it keeps files in memory and fails, stalls or
// cuts writes short as a test scripts it. Everything else runs against real
// folders through LocalProvider.

#include "model/Cancellation.h"
#include "providers/ProviderErrors.h"
#include "providers/SyncProvider.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ordel::test {

class ScriptedProvider final : public SyncProvider {
public:
    struct Item {
        QByteArray content;
        QDateTime modificationDate = QDateTime::currentDateTimeUtc();
        bool isDirectory = false;
    };

    /// What the next attempts of one path's write do before behaving normally.
    struct WriteScript {
        // Failures are used up first, one per attempt. With failures = 2, attempts one and two
        // throw and the third goes through.
        int failures = 0;          ///< fail with a plain error this many times
        int incomplete = 0;        ///< end this many writes short (IncompleteTransferError)
        int stalls = 0;            ///< stall this many writes until cancelled
        qint64 bytesBeforeStall = 0; ///< bytes reported before a stall
        // Unlike the counts above, beats are not used up: each attempt repeats them. With 3 beats,
        // progress reports 1, 2 and 3 bytes, a second apart.
        int progressBeats = 0;     ///< report one more byte each second this many times first
        qint64 bytesBeforeFailure = 0; ///< bytes reported before a scripted failure
    };

    // Setup
    void addFile(const QString& path, const QByteArray& content, QDateTime date = QDateTime::currentDateTimeUtc()) {
        std::lock_guard lock(mutex_);
        items_.insert(path, {content, date, false});
    }
    void addFolder(const QString& path) {
        std::lock_guard lock(mutex_);
        items_.insert(path, {{}, QDateTime::currentDateTimeUtc(), true});
    }
    // A new script replaces what was left of the path's earlier one; the counts do not add up.
    void scriptWrite(const QString& path, WriteScript script) {
        std::lock_guard lock(mutex_);
        writeScripts_.insert(path, script);
    }
    /// The next `times` stats of `path` (every one when negative) throw what `raise` throws,
    /// such as a backend's own error type.
    void scriptStatError(const QString& path, std::function<void()> raise, int times = -1) {
        std::lock_guard lock(mutex_);
        statFailures_.insert(path, {std::move(raise), times});
    }
    // Throws the same error type as a missing path does, so a scripted ENOENT looks just like an
    // absent file.
    void scriptStatFailure(const QString& path, int code, int times = -1) {
        scriptStatError(path, [code] { throw PosixError(code); }, times);
    }
    // Once a path is listed here, removing it keeps throwing, even with an empty list of names,
    // because only the presence of the entry is tested.
    void scriptLeftovers(const QString& path, QStringList names) {
        std::lock_guard lock(mutex_);
        leftovers_.insert(path, names);
    }
    void failCreateDirectory(const QString& path) {
        std::lock_guard lock(mutex_);
        failingFolders_ << path;
    }
    /// Every prepareTransfers throws what `raise` throws, such as an exception none of ours.
    void scriptPrepareTransfersError(std::function<void()> raise) {
        std::lock_guard lock(mutex_);
        prepareTransfersFailure_ = std::move(raise);
    }
    /// Each createDirectory holds for this long, so overlapping calls can be seen.
    void setCreateDirectoryDelay(std::chrono::milliseconds delay) { createDelay_ = delay; }

    // Observation
    bool has(const QString& path) const {
        std::lock_guard lock(mutex_);
        return items_.contains(path);
    }
    QByteArray content(const QString& path) const {
        std::lock_guard lock(mutex_);
        // A missing path gives the same empty bytes as an empty file; use has() to tell them
        // apart.
        return items_.value(path).content;
    }
    int writeAttempts(const QString& path) const {
        std::lock_guard lock(mutex_);
        return writeAttempts_.value(path);
    }
    int statCalls(const QString& path) const {
        std::lock_guard lock(mutex_);
        return statCalls_.value(path);
    }
    /// "createDirectory a", "deleteFile b", … in call order.
    QStringList calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int mostConcurrentFolderCreations() const { return mostInFlight_; }

    // SyncProvider
    void connect(std::stop_token) override {}
    void disconnect() override {}
    void prepareTransfers(int) override {
        std::function<void()> raise;
        {
            std::lock_guard lock(mutex_);
            // The function is copied so that it runs after the lock is released and may itself
            // call this provider without deadlocking.
            raise = prepareTransfersFailure_;
        }
        if (raise)
            raise();
    }
    // Ignores the arguments and lists the whole map. QMap iterates in key order, so the folder "a"
    // comes before "a/b".
    FileListing scan(const QString&, std::stop_token) override {
        std::lock_guard lock(mutex_);
        FileListing listing;
        for (auto it = items_.begin(); it != items_.end(); ++it)
            listing.push_back(entryFor(it.key(), it.value()));
        return listing;
    }
    FileEntry stat(const QString& path) override {
        std::lock_guard lock(mutex_);
        // Counted before a scripted error can throw, so failed stats are included.
        statCalls_[path] += 1;
        if (const auto failure = statFailures_.find(path); failure != statFailures_.end() && failure->times != 0) {
            // The count drops before the throw, since nothing after it would run. With times = 2
            // it goes 2, 1, 0 and the third stat is normal; a negative count stays as it is and
            // keeps failing.
            failure->times -= failure->times > 0 ? 1 : 0;
            // Runs with the mutex held, so the function must not call back into this provider. If
            // it returns without throwing, the stat carries on normally.
            failure->raise();
        }
        const auto item = items_.constFind(path);
        if (item == items_.cend())
            throw PosixError(ENOENT);
        return entryFor(path, *item);
    }
    QString contentHash(const QString&, std::stop_token) override { return {}; }
    // The stream holds its own QByteArray, so a later write to the path does not change what is
    // being read. A missing path reads as empty instead of failing.
    std::unique_ptr<ByteStream> readStream(const QString& path) override {
        return std::make_unique<MemoryStream>(content(path));
    }
    qint64 write(const QString& path, ByteStream& stream, const FileAttributes& attributes,
                 const WriteProgressHandler& progress, std::stop_token stop) override {
        // This copy is taken before the counts drop and decides the whole attempt, so the slow
        // part below needs no lock and a concurrent attempt cannot alter it.
        WriteScript script;
        {
            std::lock_guard lock(mutex_);
            writeAttempts_[path] += 1;
            calls_ << QStringLiteral("write ") + path;
            script = writeScripts_.value(path);
            // For a path without a script, operator[] adds one with zero counts, which changes
            // nothing.
            WriteScript& remaining = writeScripts_[path];
            if (script.failures > 0)
                remaining.failures -= 1;
            else if (script.incomplete > 0)
                remaining.incomplete -= 1;
            else if (script.stalls > 0)
                remaining.stalls -= 1;
        }
        for (int beat = 1; beat <= script.progressBeats; ++beat) {
            // A stop request cuts the wait short but does not throw here, so the remaining beats
            // follow without delay.
            sleepFor(std::chrono::seconds(1), stop);
            progress(beat);
        }
        if (script.failures > 0) {
            if (script.bytesBeforeFailure > 0)
                progress(script.bytesBeforeFailure);
            // Thrown before the stream is read and before anything is stored, so an existing item
            // keeps its content.
            throw Error(QStringLiteral("scripted failure"));
        }
        if (script.stalls > 0) {
            if (script.bytesBeforeStall > 0)
                progress(script.bytesBeforeStall);
            // The hour is only an upper limit: a stop request wakes the wait, and the check after
            // it turns the stop into an exception instead of letting the write go on.
            sleepFor(std::chrono::hours(1), stop);
            throwIfCancelled(stop);
        }
        QByteArray received;
        // An absent optional ends the data, not an empty chunk. Progress reports the running
        // total, not the size of the chunk.
        while (const std::optional<QByteArray> chunk = stream.next(stop)) {
            received += *chunk;
            progress(received.size());
        }
        // All the data has been read, but the error claims one byte less, such as 9 of 10, and
        // nothing is stored.
        if (script.incomplete > 0)
            throw IncompleteTransferError(received.size() - 1, received.size());
        // Catches a source that changed size: 8 bytes received where 10 were expected throws with
        // 8 and 10.
        if (attributes.expectedSize && *attributes.expectedSize != received.size())
            throw IncompleteTransferError(received.size(), *attributes.expectedSize);
        // The lock is taken again just to store the result, so other threads see either the old
        // item or the complete new one.
        std::lock_guard lock(mutex_);
        items_.insert(path, {received, attributes.modificationDate.value_or(QDateTime::currentDateTimeUtc()), false});
        return received.size();
    }
    void deleteFile(const QString& path) override {
        std::lock_guard lock(mutex_);
        calls_ << QStringLiteral("deleteFile ") + path;
        items_.remove(path);
    }
    void removeDirectory(const QString& path) override {
        std::lock_guard lock(mutex_);
        calls_ << QStringLiteral("removeDirectory ") + path;
        // The attempt is logged even when it throws. On success only the folder's own entry goes;
        // entries below it stay in the map.
        if (leftovers_.contains(path))
            throw DirectoryNotEmptyError(leftovers_.value(path));
        items_.remove(path);
    }
    void createDirectory(const QString& path) override {
        const int inFlight = ++inFlight_;
        // Raises the maximum without a lock. A failed exchange reloads `seen`: a thread with 3 in
        // flight retries while the maximum is 2, and gives up once another thread has stored 3 or
        // more.
        for (int seen = mostInFlight_; inFlight > seen && !mostInFlight_.compare_exchange_weak(seen, inFlight);) {
        }
        std::this_thread::sleep_for(createDelay_);
        bool fails = false;
        {
            std::lock_guard lock(mutex_);
            calls_ << QStringLiteral("createDirectory ") + path;
            fails = failingFolders_.contains(path);
            if (!fails)
                items_.insert(path, {{}, QDateTime::currentDateTimeUtc(), true});
        }
        // Lowered before the throw below, or a failed creation would count as in flight for good.
        --inFlight_;
        if (fails)
            throw Error(QStringLiteral("scripted folder failure"));
    }
    // Shows up in calls() as "deleteFile", not as a separate kind of entry.
    void moveToTrash(const QString& path) override { deleteFile(path); }
    // The target is dropped and the link is kept as an empty regular file.
    void createSymlink(const QString& path, const QString&) override { addFile(path, {}); }
    bool supportsTrash() const override { return false; }
    bool supportsExtendedAttributes() const override { return false; }
    PathSet incompletePaths() const override { return {}; }
    bool rootExists() override { return true; }
    void setOnScanProgress(ScanProgressHandler) override {}
    void setScanFilters(std::optional<FilterSet>) override {}

private:
    class MemoryStream final : public ByteStream {
    public:
        explicit MemoryStream(QByteArray content) : content_(std::move(content)) {}
        std::optional<QByteArray> next(std::stop_token stop) override {
            throwIfCancelled(stop);
            // A flag marks the end instead of empty content, so an empty file still yields one
            // empty chunk before the end.
            if (done_)
                return std::nullopt;
            done_ = true;
            return content_;
        }

    private:
        QByteArray content_;
        bool done_ = false;
    };

    static FileEntry entryFor(const QString& path, const Item& item) {
        FileEntry entry;
        entry.relativePath = path;
        entry.size = item.isDirectory ? 0 : item.content.size();
        entry.modificationDate = item.modificationDate;
        entry.isDirectory = item.isDirectory;
        return entry;
    }
    static void sleepFor(std::chrono::steady_clock::duration duration, std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Nobody notifies this condition and its predicate stays false, so only a stop request or
        // the timeout ends the wait; a spurious wake-up does not.
        wake.wait_for(lock, stop, duration, [] { return false; });
    }

    mutable std::mutex mutex_;
    QMap<QString, Item> items_;
    QHash<QString, WriteScript> writeScripts_;
    QHash<QString, int> writeAttempts_;
    struct StatFailure {
        std::function<void()> raise;
        int times = -1;
    };
    QHash<QString, StatFailure> statFailures_;
    QHash<QString, int> statCalls_;
    QHash<QString, QStringList> leftovers_;
    QStringList failingFolders_;
    std::function<void()> prepareTransfersFailure_;
    QStringList calls_;
    std::chrono::milliseconds createDelay_{0};
    // Atomic because createDirectory updates both counters outside the mutex.
    std::atomic<int> inFlight_{0};
    std::atomic<int> mostInFlight_{0};
};

} // namespace ordel::test
