#pragma once

#include "compare/FilterEngine.h"
#include "model/SyncOptions.h"
#include "providers/SyncProvider.h"
#include "sftp/FindScan.h"
#include "sftp/SFTPConnectionPool.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace ordel {

/// The real remote paths of a folder and of its ancestors, for telling a link cycle in follow mode.
struct RealPathChain {
    QByteArray path;
    std::shared_ptr<const RealPathChain> parent;

    static bool contains(const std::shared_ptr<const RealPathChain>& chain, const QByteArray& path);
};

/// One folder to list.
struct SftpDirectoryItem {
    QByteArray dirPath; ///< the server's spelling
    QString rel;        ///< below the scan root, NFC; empty for the root
    bool insideInclude = true;
    std::shared_ptr<const RealPathChain> realChain; ///< follow mode only
};

/// Hands folders to the walk's workers and tells when the walk is over: when nothing waits and
/// nothing is being listed. Guarded by mutex_.
class SFTPWorkQueue {
public:
    void enqueue(std::vector<SftpDirectoryItem> items);
    /// The next folder, or none when the walk is over or `stop` was requested.
    std::optional<SftpDirectoryItem> dequeue(const std::stop_token& stop);
    /// The worker finished the folder it dequeued (after enqueuing its subfolders).
    void reportDone();

private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<SftpDirectoryItem> items_;
    int inFlight_ = 0;
    bool finished_ = false;
};

/// The parallel SFTP walk: one worker per session, each listing one folder at a time, then
/// retry rounds over fresh connections for the folders that failed. Entries of one folder are
/// merged under one lock section.
class SftpWalk {
public:
    using OpenSession = std::function<std::shared_ptr<SftpSession>()>;

    SftpWalk(QByteArray rootPath, FilterEngine::ScanFilter filter, SymlinkMode mode, ScanProgressHandler progress);

    /// Throws only `CancellationError`; every other failure becomes an incomplete path.
    ScanResult run(std::vector<std::shared_ptr<SftpSession>> sessions, const OpenSession& openFresh,
                   std::stop_token stop);

private:
    struct Listing {
        FileListing entries;
        std::vector<SftpDirectoryItem> subdirectories;
        PathSet incomplete;
    };

    void walk(SFTPConnectionPool& pool, int workers, SftpDirectoryItem start, const std::stop_token& stop);
    void scanDirectory(SFTPConnectionPool& pool, const SftpDirectoryItem& item, SFTPWorkQueue& queue,
                       const std::stop_token& stop);
    Listing list(SftpSession& session, const SftpDirectoryItem& item);
    void merge(Listing& listing);
    void runRetryRounds(const OpenSession& openFresh, const std::stop_token& stop);
    std::shared_ptr<const RealPathChain> rootChain(SftpSession& session);

    const QByteArray rootPath_;
    const QByteArray rootPrefix_;
    const FilterEngine::ScanFilter filter_;
    const SymlinkMode mode_;
    const ScanProgressHandler progress_;

    std::mutex stateMutex_; // guards the fields below
    FileListing entries_;
    ScanCount count_;
    QHash<QString, QString> diskPathByPath_;
    std::vector<SftpDirectoryItem> failedDirs_;
    PathSet incomplete_;
};

} // namespace ordel
