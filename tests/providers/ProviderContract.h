#pragma once

#include "providers/SyncProvider.h"
#include "model/SyncOptions.h"

#include <QObject>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ordel::test {

/// The backend's base folder as the suite prepares and inspects it, past the backend under
/// test: a local folder read directly (remote backends reach it through a peer on this
/// machine), or storage whose bytes on disk are not the files (an encrypting remote), reached
/// another way. Paths are relative to the base folder; a failure fails the running case.
class ContractTree {
public:
    virtual ~ContractTree() = default;
    /// What the backend is rooted at: handed to the `ProviderFactory`.
    virtual QString root() const = 0;
    /// Stores a file, creating its parent folders.
    virtual void writeFile(const QString& relative, const QByteArray& content) = 0;
    virtual QByteArray readFile(const QString& relative) = 0;
    virtual void makeFolder(const QString& relative) = 0;
    /// Whether anything is stored there; links are not followed.
    virtual bool exists(const QString& relative) = 0;
    virtual bool isFolder(const QString& relative) = 0;
    /// The names in a folder, hidden ones included, sorted.
    virtual QStringList names(const QString& relativeFolder) = 0;
    virtual QDateTime modificationDate(const QString& relative) = 0;
    /// Permission bits, where the storage keeps them.
    virtual std::optional<quint16> permissions(const QString&) { return std::nullopt; }
    /// Links and FIFOs, where the storage holds them; false: it cannot.
    virtual bool makeLink(const QString&, const QString&) { return false; }
    virtual bool isLink(const QString&) { return false; }
    virtual bool makeFifo(const QString&) { return false; }
};

/// Makes a fresh tree for each case.
using TreeFactory = std::function<std::unique_ptr<ContractTree>()>;
/// A fresh local temporary folder, accessed directly.
std::unique_ptr<ContractTree> localDiskTree();

/// Makes a backend rooted at `root`, the tree's `root()`.
using ProviderFactory = std::function<std::unique_ptr<SyncProvider>(const QString& root, SymlinkMode mode)>;

/// What a backend offers beyond the common operations.
struct ContractCapabilities {
    bool trash = false;
    bool symbolicLinks = true;
    /// Follow mode as on a local disk: broken links kept as files, each real folder walked
    /// once with loops in skippedLinkPaths. Remote listings drop broken links and mark cut
    /// loops incomplete instead; their own tests cover that.
    bool followsLikeLocalDisk = true;
    /// `write` applies permission bits.
    bool permissions = true;
    /// A folder in the way of a file is cleared when it holds only junk; one that cannot be
    /// cleared, and a folder handed to `deleteFile`, give `DirectoryInTheWayError`. Without
    /// it the backend refuses every such folder with an error of its own and leaves it whole.
    bool clearsFoldersInTheWay = true;
    /// `removeDirectory` also removes sub-folders, at any depth, when no file below is other
    /// than junk (a listing of the whole tree); otherwise any sub-folder blocks the removal.
    bool removesSubfolders = false;
    /// Reads refuse what is not a regular file. Without it a read of a FIFO would wait for a
    /// writer, so the case is not run.
    bool readsOnlyRegularFiles = true;
    /// Names that are not UTF-8 are stored as their bytes (local disks and SFTP servers do).
    bool rawByteNames = true;
    /// The storage keeps the modification time a write sends (the WebDAV server of Debian's
    /// rclone 1.60 stamps its own time instead).
    bool keepsModificationTimes = true;
};

/// The behaviour every backend shares, run once per backend:
/// `ProviderContract suite(factory, capabilities[, trees]); QTest::qExec(&suite, argc, argv);`
/// Every case runs; one that needs what the backend or its tree lacks skips with the reason.
class ProviderContract : public QObject {
    Q_OBJECT
public:
    ProviderContract(ProviderFactory factory, ContractCapabilities capabilities, TreeFactory trees = localDiskTree);
    ~ProviderContract() override;

private slots:
    void init();
    void cleanup();

    void scansLinksByMode_data();
    void scansLinksByMode();
    void writeCreatesParentsAndLeavesNoTemporaryFile();
    void concurrentWritesToOnePathLeaveOneWholeFile();
    void sizeMismatchLeavesTargetUnchanged();
    void writeReplacesFolderHoldingOnlyJunk();
    void writeRefusesFolderHoldingAFile();
    void removeDirectory_data();
    void removeDirectory();
    void deleteFileRefusesFolderAndRemovesLinkOnly();
    void contentHash_data();
    void contentHash();
    void readStreamDeliversContentLazily();
    void createSymlinkReplacesWhatIsInTheWay();
    void moveToTrashUsesFreedesktopTrash();
    void decomposedNamesRoundTrip();
    void hostileNamesRoundTrip_data();
    void hostileNamesRoundTrip();
    void fifoIsNeverRead();

private:
    std::unique_ptr<SyncProvider> provider(SymlinkMode mode = SymlinkMode::skip);
    ContractTree& tree() const;
    /// Whether `operation` refuses a folder in its way as this backend does.
    bool throwsFolderInTheWay(const std::function<void()>& operation) const;

    ProviderFactory factory_;
    ContractCapabilities capabilities_;
    TreeFactory trees_;
    struct Fixture;
    std::unique_ptr<Fixture> fixture_;
};

/// A byte stream over fixed chunks, for writes.
class ChunkStream : public ByteStream {
public:
    explicit ChunkStream(QList<QByteArray> chunks) : chunks_(std::move(chunks)) {}
    std::optional<QByteArray> next(std::stop_token stop) override;

private:
    QList<QByteArray> chunks_;
};

/// All chunks of a stream joined.
QByteArray readAll(ByteStream& stream);

/// One line per entry, sorted: "path kind size [-> target]" with kind d (folder), f (file),
/// l (link recorded as a link) or F/D (file or folder reached through a followed link).
QStringList describe(const FileListing& entries);

} // namespace ordel::test
