/*
 * Lists a remote folder tree over several SFTP sessions at once and gathers files, folders and
 * unreadable paths into one result. Each worker thread takes a folder from a shared queue, lists
 * it on a pooled session, merges what it found into the shared state and queues the subfolders.
 * Folders whose listing failed are set aside and walked again over fresh connections while the
 * number of failures keeps falling. The queue has its own mutex; the results sit behind
 * stateMutex_, which is not held while a folder is being listed.
 */
#include "sftp/SftpWalk.h"

#include "model/Cancellation.h"
#include "model/LogService.h"
#include "platform/FileNameCodec.h"
#include "sftp/SftpSession.h"

#include <QScopeGuard>

#include <limits>
#include <thread>

namespace ordel {

namespace {

constexpr qint64 progressStep = 500;

void log(const QString& message, LogLevel level = LogLevel::info) {
    LogService::log(message, level, QStringLiteral("SFTPProvider"));
}

// Gives a prefix to which a child name can be appended: "/srv" becomes "/srv/", while "/" stays
// "/" and does not turn into "//".
QByteArray withTrailingSlash(QByteArray path) {
    if (!path.endsWith('/'))
        path.append('/');
    return path;
}

// A missing date becomes 1 January of year 1, UTC, so an entry gets a valid date even when the
// server sent none.
QDateTime modificationDateOf(const RemoteAttributes& attributes) {
    static const QDateTime distantPast = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    return attributes.modificationDate.value_or(distantPast);
}

// The mask keeps the twelve low bits and drops the file type: octal 0100644 becomes 0644. Missing
// permissions and a plain 0 both yield none.
std::optional<quint16> keptPermissions(const RemoteAttributes& attributes) {
    if (!attributes.permissions || *attributes.permissions == 0)
        return std::nullopt;
    return quint16(*attributes.permissions & 0xFFF);
}

// The server's size is unsigned, so a value of 2^63 or more is capped at the largest qint64 and
// cannot turn negative. A missing size counts as 0.
qint64 sizeOf(const RemoteAttributes& attributes) {
    const quint64 size = attributes.size.value_or(0);
    return size > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(size);
}

} // namespace

// Climbs from the folder to the scan root and compares the paths byte by byte. A null chain
// contains nothing.
bool RealPathChain::contains(const std::shared_ptr<const RealPathChain>& chain, const QByteArray& path) {
    for (const RealPathChain* link = chain.get(); link; link = link->parent.get())
        if (link->path == path)
            return true;
    return false;
}

// --- SFTPWorkQueue

void SFTPWorkQueue::enqueue(std::vector<SftpDirectoryItem> items) {
    if (items.empty())
        return;
    std::lock_guard lock(mutex_);
    for (SftpDirectoryItem& item : items)
        items_.push_back(std::move(item));
    changed_.notify_all();
}

std::optional<SftpDirectoryItem> SFTPWorkQueue::dequeue(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    // A worker that finds the queue empty must keep waiting while another is still listing,
    // because that listing may bring new subfolders. Only an empty queue with nothing in flight
    // means the end.
    changed_.wait(lock, stop, [&] { return finished_ || !items_.empty() || inFlight_ == 0; });
    // The wait also returns on a stop request, with its condition possibly still false, so the
    // stop is tested before the queue is looked at.
    if (stop.stop_requested() || finished_)
        return std::nullopt;
    if (items_.empty()) { // nothing waits and nothing is being listed: the walk is over
        finished_ = true;
        changed_.notify_all();
        return std::nullopt;
    }
    SftpDirectoryItem item = std::move(items_.front());
    items_.pop_front();
    // Counted under the same lock that removed the folder; otherwise another worker could see an
    // empty queue with nothing in flight and end the walk too early.
    ++inFlight_;
    return item;
}

void SFTPWorkQueue::reportDone() {
    std::lock_guard lock(mutex_);
    // Subfolders have to be queued before this call. With the order reversed, the last folder in
    // flight would set finished_ and its subfolders would never be handed out.
    if (--inFlight_ == 0 && items_.empty()) {
        finished_ = true;
        changed_.notify_all();
    }
}

// --- SftpWalk

SftpWalk::SftpWalk(QByteArray rootPath, FilterEngine::ScanFilter filter, SymlinkMode mode, ScanProgressHandler progress)
    : rootPath_(std::move(rootPath)), rootPrefix_(withTrailingSlash(rootPath_)), filter_(std::move(filter)),
      mode_(mode), progress_(std::move(progress)) {}

// Follow mode needs a chain for every folder, so a failed realpath falls back to the root path as
// given. The other modes do no cycle check and get null.
std::shared_ptr<const RealPathChain> SftpWalk::rootChain(SftpSession& session) {
    if (mode_ != SymlinkMode::follow)
        return nullptr;
    try {
        return std::make_shared<RealPathChain>(RealPathChain{session.realpath(rootPath_), nullptr});
    } catch (const std::exception&) {
        return std::make_shared<RealPathChain>(RealPathChain{rootPath_, nullptr});
    }
}

ScanResult SftpWalk::run(std::vector<std::shared_ptr<SftpSession>> sessions, const OpenSession& openFresh,
                         std::stop_token stop) {
    // Read before the sessions move into the pool. The list must hold at least one session, since
    // the next line uses the first.
    const int workers = int(sessions.size());
    std::shared_ptr<const RealPathChain> chain = rootChain(*sessions.front());
    SFTPConnectionPool pool(std::move(sessions));
    // Without include patterns the root already counts as inside an include, and its subfolders
    // inherit that.
    walk(pool, workers, {rootPath_, QString(), !filter_.hasIncludes(), std::move(chain)}, stop);
    throwIfCancelled(stop);
    runRetryRounds(openFresh, stop);
    throwIfCancelled(stop);

    std::lock_guard lock(stateMutex_);
    if (progress_)
        progress_(count_);
    ScanResult result{filter_.pruneDirectories(entries_), incomplete_};
    // Folders that failed in the last retry round, or were never retried, are reported as
    // incomplete.
    for (const SftpDirectoryItem& failed : failedDirs_)
        result.incompletePaths.insert(failed.rel);
    return result;
}

// Returns normally after a stop as well, so callers must check for cancellation themselves before
// they trust the results.
void SftpWalk::walk(SFTPConnectionPool& pool, int workers, SftpDirectoryItem start, const std::stop_token& stop) {
    SFTPWorkQueue queue;
    // The start folder goes in before the first thread runs; a worker meeting an empty queue would
    // declare the walk over.
    queue.enqueue({std::move(start)});
    // Declared after the queue so that it is destroyed first: the jthread destructors join the
    // workers while the queue they refer to still exists.
    std::vector<std::jthread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([&] {
            while (std::optional<SftpDirectoryItem> item = queue.dequeue(stop)) {
                try {
                    scanDirectory(pool, *item, queue, stop);
                } catch (const CancellationError&) {
                    return; // the walk's caller reports the cancellation
                }
                queue.reportDone();
            }
        });
}

void SftpWalk::scanDirectory(SFTPConnectionPool& pool, const SftpDirectoryItem& item, SFTPWorkQueue& queue,
                             const std::stop_token& stop) {
    Listing listing;
    {
        std::shared_ptr<SftpSession> session = pool.acquire(stop);
        // Runs when the inner block ends, on success or failure, so the session is back in the
        // pool before the merge takes the state lock.
        const auto giveBack = qScopeGuard([&] { pool.release(std::move(session)); });
        try {
            const StopReachesRequests stopReaches(*session, stop);
            listing = list(*session, item);
        } catch (const std::exception& error) {
            log(QStringLiteral("SFTP listDirectory failed for %1: %2").arg(QString::fromUtf8(item.dirPath),
                                                                            QString::fromUtf8(error.what())),
                LogLevel::error);
            std::lock_guard lock(stateMutex_);
            // The listing is dropped as a whole, even if it failed halfway, so a retry starts this
            // folder from the beginning and finds none of its entries merged.
            failedDirs_.push_back(item);
            return;
        }
    }
    merge(listing);
    queue.enqueue(std::move(listing.subdirectories));
}

SftpWalk::Listing SftpWalk::list(SftpSession& session, const SftpDirectoryItem& item) {
    const std::vector<RemoteDirectoryEntry> names = session.listDirectory(item.dirPath);
    if (item.rel.isEmpty())
        log(QStringLiteral("SFTP listDirectory %1: %2 Name entries, %3 components")
                .arg(QString::fromUtf8(item.dirPath))
                .arg(names.size())
                .arg(names.size()));
    Listing listing;
    const QByteArray dirPrefix = withTrailingSlash(item.dirPath);
    for (const RemoteDirectoryEntry& remote : names) {
        if (remote.name == "." || remote.name == "..")
            continue;
        // Names travel as bytes: one that is not UTF-8 keeps them as raw-byte characters.
        const QString name = composedPath(decodeFileName(remote.name));
        const QString rel = item.rel.isEmpty() ? name : item.rel + u'/' + name;
        const QByteArray childPath = dirPrefix + remote.name;
        // The path below the root in the server's spelling: with the prefix "/srv/data/" of 10
        // bytes, "/srv/data/a/b" gives "a/b". It is stored only when it differs from the composed
        // form in rel.
        const QString onDisk = decodeFileName(childPath.mid(rootPrefix_.size()));

        FileEntry entry;
        entry.relativePath = rel;
        if (onDisk != rel)
            entry.diskPath = onDisk;
        RemoteAttributes attributes = remote.attributes;
        std::shared_ptr<const RealPathChain> realPath;
        if (attributes.fileType() == symlinkType) {
            if (mode_ == SymlinkMode::skip)
                continue;
            if (mode_ == SymlinkMode::asLink) {
                if (filter_.isFileExcluded(rel))
                    continue;
                try {
                    entry.symlinkTarget = decodeFileName(session.readlink(childPath));
                } catch (const std::exception&) {
                    listing.incomplete.insert(rel);
                    continue;
                }
                entry.isSymlink = true;
                entry.modificationDate = modificationDateOf(attributes);
                entry.permissions = quint16(attributes.permissions.value_or(0) & 0xFFF);
                listing.entries.push_back(std::move(entry));
                continue;
            }
            try {
                // From here on type, date, permissions and size are those of the link's target, so
                // a followed link passes through the same filters as an ordinary file or folder.
                attributes = session.stat(childPath);
            } catch (const std::exception& error) {
                if (!isNoSuchFile(error)) // a dangling link simply disappears
                    listing.incomplete.insert(rel);
                continue;
            }
            entry.isSymlink = true;
            if (attributes.fileType() == directoryType) {
                QByteArray real;
                try {
                    real = session.realpath(childPath);
                } catch (const std::exception&) {
                    listing.incomplete.insert(rel);
                    continue;
                }
                // Only ancestors are compared. In /a/b, a link to /a is refused because the chain
                // holds /a/b and /a, while two sibling links to the same outside folder are both
                // walked.
                if (RealPathChain::contains(item.realChain, real)) {
                    // A link back into its own ancestry: walking it would never end.
                    listing.incomplete.insert(rel);
                    continue;
                }
                realPath = std::make_shared<RealPathChain>(RealPathChain{real, item.realChain});
            }
        }
        entry.modificationDate = modificationDateOf(attributes);
        entry.permissions = keptPermissions(attributes);
        if (attributes.fileType() == directoryType) {
            if (filter_.isDirectoryExcluded(rel))
                continue;
            const bool inside = item.insideInclude || filter_.directoryMatchesInclude(rel);
            if (!filter_.mayContainIncludes(rel, inside))
                continue;
            entry.isDirectory = true;
            // An ordinary folder needs no realpath request: its real path is the parent's real
            // path plus its own name. The parent's chain is set here because rootChain starts one
            // in follow mode.
            if (mode_ == SymlinkMode::follow && !realPath)
                realPath = std::make_shared<RealPathChain>(
                    RealPathChain{withTrailingSlash(item.realChain->path) + remote.name, item.realChain});
            listing.subdirectories.push_back({childPath, rel, inside, std::move(realPath)});
        } else {
            if (filter_.isOutsideIncludes(rel, item.insideInclude) || filter_.isFileExcluded(rel))
                continue;
            entry.size = sizeOf(attributes);
        }
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

// Adds one folder's findings to the shared state. The entries are moved out, but the
// subdirectories stay untouched for the caller to queue.
void SftpWalk::merge(Listing& listing) {
    qint64 added = 0;
    ScanCount count;
    {
        std::lock_guard lock(stateMutex_);
        incomplete_.unite(listing.incomplete);
        for (FileEntry& entry : listing.entries) {
            const QString onDisk = entry.diskPath.value_or(entry.relativePath);
            const auto known = diskPathByPath_.constFind(entry.relativePath);
            if (known != diskPathByPath_.cend()) {
                // Two names on the server can compose to the same path, such as an accented letter
                // stored in one or in two code points. The first one is kept and the parent folder
                // is marked incomplete; a repeat with the same disk path is just dropped.
                if (*known != onDisk)
                    incomplete_.insert(parentPath(entry.relativePath));
                continue;
            }
            diskPathByPath_.insert(entry.relativePath, onDisk);
            ++(entry.isDirectory ? count_.folders : count_.files);
            entries_.push_back(std::move(entry));
            ++added;
        }
        count = count_;
    }
    // Reports when this merge crossed a multiple of progressStep: going from 498 to 503 adds 5,
    // and 503 % 500 = 3 is below 5. The handler runs outside the lock, so several workers may call
    // it at once.
    const qint64 total = count.files + count.folders;
    if (progress_ && added > 0 && total % progressStep < added)
        progress_(count);
}

void SftpWalk::runRetryRounds(const OpenSession& openFresh, const std::stop_token& stop) {
    qsizetype previous;
    {
        std::lock_guard lock(stateMutex_);
        previous = qsizetype(failedDirs_.size());
    }
    int round = 0;
    while (previous > 0) {
        ++round;
        log(QStringLiteral("SFTP scan retry round %1: %2 failed directories").arg(round).arg(previous));
        std::shared_ptr<SftpSession> fresh = openFresh();
        if (!fresh) {
            log(QStringLiteral("SFTP retry: could not open fresh connection"), LogLevel::error);
            --round; // this round did not run
            break;
        }
        const auto closeFresh = qScopeGuard([&] { fresh->close(); });
        std::vector<SftpDirectoryItem> retry;
        {
            std::lock_guard lock(stateMutex_);
            // Emptying the shared list lets this round collect its own failures, including those
            // of subfolders reached for the first time.
            retry.swap(failedDirs_);
        }
        SFTPConnectionPool pool({fresh});
        for (SftpDirectoryItem& item : retry) {
            throwIfCancelled(stop);
            walk(pool, 1, std::move(item), stop);
        }
        throwIfCancelled(stop);
        qsizetype now;
        {
            std::lock_guard lock(stateMutex_);
            now = qsizetype(failedDirs_.size());
        }
        // The count must shrink for another round to run, which bounds the loop: 10, 4, 4 stops
        // after the second round.
        if (now == 0 || now >= previous)
            break;
        previous = now;
    }
    std::lock_guard lock(stateMutex_);
    if (!failedDirs_.empty())
        log(QStringLiteral("SFTP scan completed with %1 directories still failing after %2 retries")
                .arg(failedDirs_.size())
                .arg(round),
            LogLevel::error);
}

} // namespace ordel
