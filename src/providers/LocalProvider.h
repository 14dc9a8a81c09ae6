#pragma once

#include "model/SyncOptions.h"
#include "platform/VolumeQueries.h"
#include "providers/LocalFiles.h"
#include "providers/ScanStateProvider.h"


namespace ordel {

/// Where a local backend's paths lie and how links in them are treated; fixed at creation
/// and shared with the streams it hands out.
struct LocalRoot {
    QString basePath;
    /// `basePath` ending in "/": recognises paths inside the base folder.
    QString basePathPrefix;
    SymlinkMode symlinkMode = SymlinkMode::skip;

    bool followsLinks() const { return symlinkMode == SymlinkMode::follow; }
    /// Unless links are followed, fails with `SymlinkedParentError` when a folder between the
    /// base folder and `path` is a symbolic link. Returns `path`.
    const QString& checkParentNotSymlinked(const QString& path) const;
    /// Opens a regular file for reading, never blocking on a pipe or device; a link is
    /// followed only in follow mode.
    localfiles::FileDescriptor openForReading(const QString& path) const;
};

/// The backend of local folders and mounted shares.
///
/// Linux does not normalise names: scans report NFC relative paths and keep the stored
/// spelling in `FileEntry.diskPath`; every operation maps a relative path back to its stored
/// spelling (from the last scan or `setDiskPaths`). File operations run on the calling thread
/// and may run in parallel.
class LocalProvider final : public ScanStateProvider {
public:
    /// `mountTable` tells whether the base folder lies on a network volume.
    LocalProvider(const QString& basePath, SymlinkMode symlinkMode, int scanConcurrency,
                  const QString& mountTable = QString::fromLatin1(systemMountTable));

    const QString& basePath() const { return root_.basePath; }
    const QString& basePathPrefix() const { return root_.basePathPrefix; }
    SymlinkMode symlinkMode() const { return root_.symlinkMode; }
    int scanConcurrency() const { return scanConcurrency_; }
    bool isNetworkFS() const { return isNetworkFS_; }

    /// The absolute path of a relative path, in its stored spelling where one is known.
    QString fullPath(const QString& relativePath) const;

    void connect(std::stop_token stop) override {}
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
    ExtendedAttributes readExtendedAttributes(const QString& relativePath) override;
    void writeExtendedAttributes(const QString& relativePath, const ExtendedAttributes& attributes) override;
    void moveToTrash(const QString& relativePath) override;
    void createSymlink(const QString& relativePath, const QString& target) override;
    bool supportsTrash() const override { return !isNetworkFS_; }
    bool supportsExtendedAttributes() const override { return true; }
    bool rootExists() override;

    /// Copies a regular file of this backend to `target` through a temporary sibling, in
    /// chunks that check `stop`; anything that is not a regular file is refused. On failure or
    /// cancellation the temporary file is removed and the destination stays as it was.
    /// `checkSource` judges the source as read, from the open file, before the copy is committed.
    void copyLocal(const QString& sourcePath, const LocalProvider& target, const QString& targetPath,
                   const FileAttributes& attributes, std::stop_token stop, const SourceCheck& checkSource = {}) const;

private:
    LocalRoot root_;
    int scanConcurrency_ = 1;
    bool isNetworkFS_ = false;
};

} // namespace ordel
