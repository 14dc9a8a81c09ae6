#pragma once

#include "providers/SyncProvider.h"
#include "model/SyncOptions.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace ordel::test {

/// Makes a backend rooted at `folder`, a fresh local folder that the suite prepares and
/// inspects directly (remote backends reach it through a peer on this machine).
using ProviderFactory = std::function<std::unique_ptr<SyncProvider>(const QString& folder, SymlinkMode mode)>;

/// What a backend offers beyond the common operations.
struct ContractCapabilities {
    bool trash = false;
    bool symbolicLinks = true;
    /// Follow mode as on a local disk: broken links kept as files, each real folder walked
    /// once with loops in skippedLinkPaths. Remote listings drop broken links and mark cut
    /// loops incomplete instead; their own tests cover that.
    bool followsLikeLocalDisk = true;
};

/// The behaviour every backend shares, run once per backend:
/// `ProviderContract suite(factory, capabilities); QTest::qExec(&suite, argc, argv);`
class ProviderContract : public QObject {
    Q_OBJECT
public:
    ProviderContract(ProviderFactory factory, ContractCapabilities capabilities);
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
    void fifoIsNeverRead();

private:
    std::unique_ptr<SyncProvider> provider(SymlinkMode mode = SymlinkMode::skip);
    QString path(const QString& relative) const;
    QStringList temporaryFilesIn(const QString& relativeFolder) const;

    ProviderFactory factory_;
    ContractCapabilities capabilities_;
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
