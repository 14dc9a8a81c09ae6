#pragma once

#include "model/Endpoint.h"
#include "model/SyncJob.h"
#include "model/SyncOptions.h"
#include "providers/ScanStateProvider.h"
#include "sftp/FindScan.h"
#include "sftp/SFTPConnectionPool.h"
#include "sftp/SftpSession.h"
#include "sftp/SshAuthMethod.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ordel {

/// The backend of a folder on an SFTP server: one primary connection with its SFTP session,
/// extra connections for a parallel walk while it scans, and a transfer pool of up to 16
/// sessions after `prepareTransfers`. Guarded by mutex_, which is never held across a request;
/// each session serialises its own requests.
class SFTPProvider : public ScanStateProvider {
public:
    static constexpr int maxScanConnections = 10;
    static constexpr int maxTransferSessions = 16;
    /// Extra connections that log in at the same time while the transfer pool is opened.
    static constexpr int connectionsOpenedAtOnce = 5;

    /// Opens nothing. The scan concurrency is clamped to 1...10.
    SFTPProvider(const Endpoint& endpoint, SymlinkMode symlinkMode, int scanConcurrency);
    ~SFTPProvider() override;

    void connect(std::stop_token stop) override;
    void disconnect() override;
    FileListing scan(const QString& relativePath, std::stop_token stop) override;
    FileEntry stat(const QString& relativePath) override;
    QString contentHash(const QString& relativePath, std::stop_token stop) override;
    std::unique_ptr<ByteStream> readStream(const QString& relativePath) override;
    qint64 write(const QString& relativePath, ByteStream& stream, const FileAttributes& attributes,
                 const WriteProgressHandler& progress, std::stop_token stop) override;
    void deleteFile(const QString& relativePath) override;
    void removeDirectory(const QString& relativePath) override;
    void createDirectory(const QString& relativePath) override;
    void moveToTrash(const QString& relativePath) override;
    void createSymlink(const QString& relativePath, const QString& target) override;
    bool supportsTrash() const override { return false; }
    bool supportsExtendedAttributes() const override { return false; }
    bool refusesAppearedDestination() const override { return true; }
    bool rootExists() override;
    void prepareTransfers(int count) override;

    /// The server's form of a relative path: the resolved base folder joined with the path as
    /// the last scan spelled it (or its longest recorded ancestor). Unchanged before connect.
    QByteArray remotePath(const QString& relativePath) const;
    /// One more logged-in connection with its SFTP session, or none when the server takes no
    /// more (or the host key is refused). Never throws.
    std::shared_ptr<SftpSession> openExtraConnection(const std::stop_token& stop = {}) const;
    /// The remote hash of 5.107: on the server when a hash command works, else by streaming.
    QString remoteHash(const QString& relativePath, std::stop_token stop);

    /// The absolute remote base folder; none before connect.
    std::optional<QString> resolvedBasePath() const;
    int scanConcurrency() const { return scanConcurrency_; }
    /// Sessions of the transfer pool (0 without one), once its connections have logged in.
    int transferSessionCount() const;

    /// Opens up to `maximum` connections (each with an SFTP session) at once, then closes them
    /// all; the number held open, at least 1. A stop request ends it like a refused connection,
    /// also in the middle of one. Never throws.
    static int detectMaxConcurrency(const QString& host, int port, const QString& username, const SFTPAuth& auth,
                                    int maximum, std::stop_token stop = {});
    /// The login methods of an authentication choice, built afresh; throws when a key file or
    /// keychain password cannot be read.
    static std::vector<SshAuthMethod> authMethods(const SFTPAuth& auth, const QString& username, const QString& host,
                                                  int port);

private:
    /// Opens up to `wanted` extra connections a few at a time, each lent by `pool` once it is in.
    void growCopyPool(const std::shared_ptr<SFTPConnectionPool>& pool, int wanted, std::stop_token stop);
    /// Returns once the transfer pool has stopped growing.
    void waitForCopyPool(std::stop_token stop) const;
    /// The primary session, or `notConnected`.
    std::shared_ptr<SftpSession> primary() const;
    /// The stop of the run that connected the backend: the single-path operations take none of
    /// their own, and a stop must reach their requests on a server that went silent.
    std::stop_token runStop() const;
    std::shared_ptr<SFTPConnectionPool> copyPool() const;
    /// Ends the transfer pool; its extra sessions, for the caller to close.
    std::vector<std::shared_ptr<SftpSession>> takeCopyPool();
    static PathMap<QString> diskPathsOf(const FileListing& entries);
    FileListing findOrWalk(const QByteArray& remote, const std::shared_ptr<SftpSession>& session,
                           const ScanSettings& settings, std::stop_token stop);
    ScanResult walkScan(const QByteArray& remote, const std::shared_ptr<SftpSession>& session,
                        const FilterEngine::ScanFilter& filter, const ScanProgressHandler& progress, std::stop_token stop);
    struct Placement;
    /// The write's temporary file, opened exclusively; its folder is made when it is missing.
    std::unique_ptr<RemoteFile> createTemporary(SftpSession& session, const QByteArray& temp, const QByteArray& parent);
    /// Removes the temporary file of a write whose session a stop cut: on a fresh connection
    /// given a short while, so a server that went silent holds the stop no longer than that.
    void removeAfterStop(const QByteArray& temp) const;
    /// Sends the stream's chunks one after another through the write's own session and
    /// finishes the file with the last chunk (`RemoteFile::finish`); the bytes written.
    qint64 sendInOrder(RemoteFile& file, ByteStream& stream, const FileAttributes& attributes,
                       const WriteProgressHandler& progress, std::stop_token stop);
    /// Sends the chunks through `file` and the helper sessions at once, each chunk at its offset
    /// of `temp`, then closes the helpers' handles; the progress counts each byte once, when it is sent.
    qint64 sendSpread(RemoteFile& file, const QByteArray& temp, const std::vector<std::unique_ptr<SessionLease>>& helpers,
                      ByteStream& stream, const WriteProgressHandler& progress, std::stop_token stop);
    /// Makes the complete `temp` the file at `path`. On failure a complete version is left at
    /// the path (the old one put back, on a fresh connection when this one is gone) and the
    /// temporary file removed; `PreviousVersionAsideError` when even that is impossible.
    /// With `expectAbsent`, something at the path is not replaced: `DestinationAppearedError`.
    void commitUpload(SftpSession& session, const QByteArray& temp, const QByteArray& path, bool expectAbsent,
                      std::stop_token stop);
    /// How a new file is placed without replacing what appeared at its path since the comparison.
    enum class NewFilePlacement {
        renameRefuses,  ///< the server's rename refuses an existing target: one plain rename
        hardlink,       ///< a hard link, which refuses an existing name, then the temporary name goes
        lookThenRename, ///< the rename replaces and links do not help: a last look, then the rename
    };
    /// Places a new file by a hard link where this server needs that; false leaves it to the
    /// rename. `DestinationAppearedError` when something is at the path.
    bool placeByLink(SftpSession& session, Placement& placement, std::stop_token stop);
    /// `DestinationAppearedError` (the temporary file removed) when something is at the path.
    static void refuseAppeared(SftpSession& session, const Placement& placement);
    /// Learned once per connection, in the folder of the first new file, by `probeNewFilePlacement`.
    NewFilePlacement newFilePlacement(SftpSession& session, const QByteArray& folder, std::stop_token stop);
    NewFilePlacement probeNewFilePlacement(SftpSession& session, const QByteArray& folder);
    /// Whether a link from `file` to the absent `freeName` is made, and a second one refused.
    static bool linksRefuseExisting(SftpSession& session, const QByteArray& file, const QByteArray& freeName);
    void replaceExisting(SftpSession& session, Placement& placement);
    /// One atomic `mv` on the server; false when the server has no shell or mv refused.
    bool replaceByShell(SftpSession& session, Placement& placement);
    /// After a failed commit: true when the new version turned out to be in place.
    bool settle(SftpSession& session, Placement& placement, std::stop_token stop);
    bool settleOn(SftpSession& session, Placement& placement);
    void createDirectoryWithParents(SftpSession& session, const QByteArray& path);
    bool tryRemoveDirectory(SftpSession& session, const QByteArray& path);

    const QString host_;
    const int port_;
    const QString username_;
    const SFTPAuth auth_;
    const QString basePath_;
    const SymlinkMode symlinkMode_;
    const int scanConcurrency_;

    mutable std::mutex mutex_;
    std::shared_ptr<SftpSession> primary_;
    std::optional<QString> resolvedBasePath_;
    std::stop_token runStop_;
    std::shared_ptr<SFTPConnectionPool> copyPool_;
    std::vector<std::shared_ptr<SftpSession>> copyPoolExtras_;
    /// The thread logging the pool's extra connections in, and whether it still runs.
    std::jthread copyPoolOpener_;
    bool copyPoolGrowing_ = false;
    mutable std::condition_variable_any copyPoolGrown_;
    /// Whether the server's shell replaces files (`mv`); unknown until a replacement tried it.
    std::optional<bool> shellReplaces_;
    /// How this connection's server takes new files; unknown until the first one, while
    /// `probingPlacement_` another write is finding out.
    std::optional<NewFilePlacement> newFilePlacement_;
    bool probingPlacement_ = false;
    std::condition_variable_any placementLearned_;
};

} // namespace ordel
