#pragma once

#include "model/Endpoint.h"
#include "model/OrdelConfig.h"
#include "providers/ScanStateProvider.h"
#include "rclone/RcloneRecords.h"

#include <QJsonObject>

#include <future>
#include <mutex>
#include <optional>
#include <vector>

namespace ordel {

/// The backend of a folder on an rclone remote, reached through the rclone library.
/// Guarded by mutex_; library calls run outside it, on the rclone work queue.
class RcloneProvider : public ScanStateProvider {
public:
    /// An endpoint of type rclone; its remote is resolved among `remotes` on connect.
    RcloneProvider(Endpoint endpoint, std::vector<RcloneRemote> remotes, int scanConcurrency);
    /// A backend over a ready connection string (connection tests): no host keys are pinned.
    static std::unique_ptr<RcloneProvider> withConnectionString(const QString& fs);

    /// Pins missing host keys, resolves the connection string and checks the remote's
    /// capabilities; after a host-key failure the keys are pinned again and it is tried once more.
    void connect(std::stop_token stop) override;
    void disconnect() override {}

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
    bool rootExists() override;

    /// The connection string of the base folder; empty before a successful connect.
    QString connectionString() const;
    int scanConcurrency() const { return scanConcurrency_; }
    /// The path sent to the library for a relative path: its stored spelling, or that of its
    /// longest recorded ancestor. Throws `UnsafePathError`.
    QString remotePath(const QString& relativePath) const;

    /// The stored spelling of every listed path that differs from its NFC form. Two
    /// spellings of one NFC path keep the first; the folder holding the second goes to
    /// `incompletePaths`.
    struct ListingEntries {
        FileListing entries;
        PathMap<QString> diskPaths;
        PathSet incompletePaths;
        /// Temporary files of ours older than `isStaleTemporary` allows, in folders the filters keep.
        PathSet staleTemporaries;
        /// Kept files and folders, before folders without includes are pruned.
        ScanCount counts;
    };
    static ListingEntries entriesOfListing(const std::vector<RcloneItem>& items, const QString& relativePath,
                                           const std::optional<FilterSet>& filters,
                                           const QDateTime& now = QDateTime::currentDateTimeUtc());

private:
    explicit RcloneProvider(QString fs);

    /// Resolves and checks once; `fs_` changes only when both succeed.
    void connectOnce(const QString& remoteName);
    /// The capability check: the remote must keep modification times to the day.
    void checkFsInfo(const QString& fs);
    /// One remote-procedure call; the stop of the run the backend was connected for ends it.
    QByteArray call(const QString& method, const QJsonObject& input) const;
    QJsonObject at(const QString& remote) const;

    /// Whether nothing is at `remote` (a library path) by the listing of its folder, taken once
    /// per folder and kept up to date with this backend's own changes. A path answered absent is
    /// written create-only, so that what appears there after the listing is never replaced.
    bool absentByFolderListing(const QString& remote);
    /// Lists the folder into `listedNames_` unless it is there; calls that come while it is
    /// being listed wait for that listing instead of making their own.
    void listFolderOnce(const QString& folder);
    QSet<QString> namesInFolder(const QString& remote) const;
    /// Keeps the folder listings in step with a change made here.
    void noteName(const QString& remote, bool present);
    void forgetListingsBelow(const QString& remote);

    const std::optional<Endpoint> endpoint_;
    const std::vector<RcloneRemote> remotes_;
    const int scanConcurrency_;

    mutable std::mutex mutex_;
    /// The stop of the run that connected the backend: the contract's single-path operations
    /// take none of their own, and a stop must reach every library call under way.
    std::stop_token runStop_;
    QString fs_;
    bool hasRealDirectories_ = true;
    QHash<QString, QSet<QString>> listedNames_; // library folder path → NFC names listed in it
    QHash<QString, std::shared_future<void>> listingsUnderWay_;
    QSet<QString> createOnly_;                  // library paths answered absent
};

} // namespace ordel
