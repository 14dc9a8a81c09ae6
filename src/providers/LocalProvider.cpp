/*
 * Carries out a backend's file operations on a local or mounted folder through POSIX calls. A
 * relative path is first turned into an absolute one by `fullPath`, and operations that change
 * files also pass it through `checkParentNotSymlinked`, so that a linked folder cannot lead them
 * out of the base folder. New content goes to a temporary file and takes the target's name only at
 * `commitAs`, after the cancellation and size checks. A scan is handed to `runLocalScan`, and its
 * findings are recorded in the base class before the listing is returned.
 */
#include "providers/LocalProvider.h"

#include "model/Cancellation.h"
#include "model/LogService.h"
#include "model/PathText.h"
#include "platform/FreedesktopTrash.h"
#include "platform/VolumeQueries.h"
#include "providers/HexPairs.h"
#include "providers/LocalIO.h"
#include "providers/LocalScan.h"
#include "providers/PathRules.h"
#include "providers/ProviderErrors.h"

#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ordel {

using namespace localfiles;

namespace {

// Also the spacing of cancellation checks: reading, hashing and writing look at the stop token
// about once per chunk.
constexpr qsizetype chunkSize = 1024 * 1024;
constexpr int maximumScanConcurrency = 50;
constexpr int maximumNetworkScanConcurrency = 16;
const QString logCategory = QStringLiteral("LocalProvider");

// Gives "/a" for "/a/b". A slash at index 0 and a missing slash both give "/", so repeated calls
// end there and never reach an empty path.
QString parentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString quoted(const QString& text) {
    QString result = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\')
            result += u'\\' + QString(c);
        else if (c == u'\n')
            result += QStringLiteral("\\n");
        else if (c == u'\t')
            result += QStringLiteral("\\t");
        else if (c == u'\r')
            result += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            result += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
        else
            result += c;
    }
    return result + u'"';
}

void logUnreadable(const PathSet& incomplete) {
    // A set has no order, so the paths are sorted before the first 20 are taken; the log then
    // shows the same ones for the same failures.
    QStringList paths(incomplete.begin(), incomplete.end());
    std::sort(paths.begin(), paths.end(), pathLess);
    QStringList items;
    for (const QString& path : paths.mid(0, 20))
        items.append(quoted(path));
    LogService::log(QStringLiteral("Scan could not read: [") + items.join(QStringLiteral(", ")) + u']', LogLevel::error,
                    logCategory);
}

// On a network volume a request for 40 gives 16. Otherwise the value is held between 1 and 50, so
// 0 becomes 1 and 80 becomes 50.
int clampedScanConcurrency(int requested, bool isNetworkFS, const QString& basePath) {
    if (isNetworkFS && requested > maximumNetworkScanConcurrency) {
        LogService::log(QStringLiteral("Network filesystem detected at %1, scan concurrency capped to %2")
                            .arg(basePath)
                            .arg(maximumNetworkScanConcurrency),
                        LogLevel::info, logCategory);
        return maximumNetworkScanConcurrency;
    }
    return std::clamp(requested, 1, maximumScanConcurrency);
}

bool isExcludedAttribute(const QString& name) {
    static const QSet<QString> excluded{
        QStringLiteral("com.apple.provenance"), QStringLiteral("com.apple.quarantine"),
        QStringLiteral("com.apple.rootless"),   QStringLiteral("com.apple.macl"),
        QStringLiteral("com.apple.lastuseddate#PS"),
    };
    // The "user." prefix is five characters long. Dropping it lets "user.com.apple.quarantine"
    // match the same entry as the bare name.
    return excluded.contains(name.startsWith(u"user.") ? name.mid(5) : name);
}

// Asks for the length first, then reads into a buffer of that size. An attribute with an empty
// value is reported as present, while one that cannot be read gives `nullopt`.
std::optional<QByteArray> attributeValue(const QByteArray& path, const char* name) {
    const ssize_t length = lgetxattr(path.constData(), name, nullptr, 0);
    if (length <= 0)
        return length == 0 ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    QByteArray value(length, Qt::Uninitialized);
    // The value may change between the two calls: a longer one no longer fits and fails here, a
    // shorter one is cut to the bytes really read.
    const ssize_t read = lgetxattr(path.constData(), name, value.data(), size_t(value.size()));
    if (read < 0)
        return std::nullopt;
    value.truncate(std::min<qsizetype>(read, value.size()));
    return value;
}

/// The size and time of an open file, as it stands after it was read.
ReadFileStatus openFileStatus(int file) {
    struct stat status {};
    if (fstat(file, &status) != 0)
        throw PosixError::fromErrno();
    return {qint64(status.st_size), modificationDate(status)};
}

/// Streams one local file in 1 MiB chunks, opening it on the first pull.
class LocalChunkReader final : public ByteStream {
public:
    // Takes its own copy of the root, so the stream does not depend on the provider that created
    // it staying alive.
    LocalChunkReader(LocalRoot root, QString path) : root_(std::move(root)), path_(std::move(path)) {}

    std::optional<QByteArray> next(std::stop_token stop) override {
        // Set at the end of the file as well as after a failure, so a further pull yields the end
        // of the stream and never reopens the file.
        if (finished_)
            return std::nullopt;
        try {
            // Checked inside the `try`, so that a cancellation closes the file like any other
            // failure.
            throwIfCancelled(stop);
            if (!file_.isOpen())
                file_ = root_.openForReading(path_);
            QByteArray chunk = readChunk(file_.get(), chunkSize);
            if (!chunk.isEmpty())
                return chunk;
            // An empty chunk marks the end. The status is taken from the descriptor before it is
            // closed, so it describes the file that was read even if the path now names another
            // one.
            status_ = openFileStatus(file_.get());
            file_.reset();
            finished_ = true;
            return std::nullopt;
        } catch (...) {
            finished_ = true;
            file_.reset();
            throw;
        }
    }

    // Empty until `next` has reached the end of the file, and it stays empty when reading failed
    // or was cancelled.
    std::optional<ReadFileStatus> readFileStatus() const override { return status_; }

private:
    LocalRoot root_;
    QString path_;
    FileDescriptor file_;
    bool finished_ = false;
    std::optional<ReadFileStatus> status_;
};

} // namespace

// Climbs from the parent of `path` towards the base folder. With base "/data" and path
// "/data/a/b/c.txt" it looks at "/data/a/b" and "/data/a", then stops, so the base folder itself
// may be a link. A folder that does not exist yet passes. The result refers to the argument, so a
// caller passing a temporary must use or copy it within the same expression.
const QString& LocalRoot::checkParentNotSymlinked(const QString& path) const {
    if (followsLinks())
        return path;
    for (QString folder = parentFolder(path); folder.size() > basePath.size() && folder.startsWith(basePathPrefix);
         folder = parentFolder(folder)) {
        const std::optional<struct stat> status = linkStatus(nativePath(folder));
        // The error carries the path relative to the base folder, without a leading slash.
        if (status && S_ISLNK(status->st_mode))
            throw SymlinkedParentError(folder.mid(basePathPrefix.size()));
    }
    return path;
}

FileDescriptor LocalRoot::openForReading(const QString& path) const {
    checkParentNotSymlinked(path);
    // `O_NONBLOCK` keeps the open from waiting for a writer when the path is a pipe. `O_NOFOLLOW`
    // covers the last component, which the parent check above leaves out.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followsLinks() ? 0 : O_NOFOLLOW);
    FileDescriptor file(open(nativePath(path).constData(), flags));
    if (!file.isOpen())
        throw PosixError::fromErrno();
    struct stat status {};
    // The type is read from the open descriptor, not from the path, so the file cannot be swapped
    // between the check and the reads.
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw NotRegularFileError();
    // The flag was needed for the open alone; it is cleared so that the caller gets a descriptor
    // in ordinary blocking mode.
    fcntl(file.get(), F_SETFL, fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

LocalProvider::LocalProvider(const QString& basePath, SymlinkMode symlinkMode, int scanConcurrency,
                             const QString& mountTable) {
    root_.basePath = expandingTildeInPath(basePath);
    // A base of "/" already ends in a slash and must not become "//", or no path would match the
    // prefix.
    root_.basePathPrefix = root_.basePath.endsWith(u'/') ? root_.basePath : root_.basePath + u'/';
    root_.symlinkMode = symlinkMode;
    // The network test needs the expanded base path, and the concurrency limit needs the result of
    // the test, hence this order.
    isNetworkFS_ = isNetworkVolume(root_.basePath, mountTable);
    scanConcurrency_ = clampedScanConcurrency(scanConcurrency, isNetworkFS_, root_.basePath);
    fileCreationMask();  // read once, before worker threads create files
}

QString LocalProvider::fullPath(const QString& relativePath) const {
    // These three spellings name the base folder itself, which is returned without a trailing
    // slash.
    if (relativePath.isEmpty() || relativePath == u"/" || relativePath == u".")
        return root_.basePath;
    return root_.basePathPrefix + diskRelativePath(relativePath);
}

FileListing LocalProvider::scan(const QString& relativePath, std::stop_token stop) {
    LocalScanRequest request{fullPath(relativePath), root_.symlinkMode, scanConcurrency_, isNetworkFS_, {}, {}};
    const ScanSettings settings = beginScan();
    request.filter = settings.filter();
    request.progress = settings.progress;
    LocalScanResult result = runLocalScan(request, std::move(stop));
    // Unreadable paths do not fail the scan: they are logged and recorded, and the entries that
    // could be read are still returned.
    if (!result.incomplete.isEmpty())
        logUnreadable(result.incomplete);
    recordScanResult(std::move(result.incomplete), std::move(result.skippedLinks));
    recordStaleTemporaries(std::move(result.staleTemporaries));
    // The walk reports paths relative to the folder it starts from. Only a scan of the whole base
    // folder yields spellings keyed by paths that `fullPath` can look up.
    if (relativePath.isEmpty())
        recordDiskPaths(std::move(result.diskPaths));
    return std::move(result.entries);
}

FileEntry LocalProvider::stat(const QString& relativePath) {
    const std::optional<struct stat> status = linkStatus(nativePath(fullPath(relativePath)));
    if (!status)
        throw PosixError::fromErrno();
    const bool isDirectory = S_ISDIR(status->st_mode);
    // The link itself is described, not its target, in any symlink mode. Folders report size 0 in
    // place of the file system's own figure.
    return entry(relativePath, isDirectory ? 0 : qint64(status->st_size), *status, isDirectory,
                 S_ISLNK(status->st_mode));
}

// Computes the SHA-256 of the content chunk by chunk, so memory use does not grow with the file.
// The result is 64 hexadecimal digits.
QString LocalProvider::contentHash(const QString& relativePath, std::stop_token stop) {
    const FileDescriptor file = root_.openForReading(fullPath(relativePath));
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw PosixError(ENOMEM);
    for (QByteArray chunk = readChunk(file.get(), chunkSize); !chunk.isEmpty(); chunk = readChunk(file.get(), chunkSize)) {
        throwIfCancelled(stop);
        EVP_DigestUpdate(context.get(), chunk.constData(), size_t(chunk.size()));
    }
    // The buffer has room for the largest digest OpenSSL produces and is then cut to the length
    // reported, 32 bytes for SHA-256.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char*>(digest.data()), &length);
    digest.truncate(length);
    return hexPairs(digest).join(QString());
}

std::unique_ptr<ByteStream> LocalProvider::readStream(const QString& relativePath) {
    return std::make_unique<LocalChunkReader>(root_, fullPath(relativePath));
}

// Writes the stream to a temporary file and returns the number of bytes. An exception before
// `commitAs` leaves whatever the target name held as it was, though parent folders may already
// have been created.
qint64 LocalProvider::write(const QString& relativePath, ByteStream& stream, const FileAttributes& attributes,
                            const WriteProgressHandler& progress, std::stop_token stop) {
    const QByteArray target = nativePath(root_.checkParentNotSymlinked(fullPath(relativePath)));
    makeDirectories(parentOf(target));
    TemporaryFile temporary(target);
    qint64 written = 0;
    while (const std::optional<QByteArray> chunk = stream.next(stop)) {
        writeAll(temporary.fd(), chunk->constData(), chunk->size());
        written += chunk->size();
        if (progress)
            progress(written);
        throwIfCancelled(stop);
    }
    // Repeated after the loop because an empty stream never enters it, and the token may be set
    // while the last pull finds the end.
    throwIfCancelled(stop);
    // A stream that ends early without an error is caught here, before the short content could
    // replace the target.
    if (attributes.expectedSize && *attributes.expectedSize != written)
        throw IncompleteTransferError(written, *attributes.expectedSize);
    // New files get the usual permissions under the process mask: with a mask of 022, 0666 becomes
    // 0644.
    temporary.commitAs(target, attributes, 0666 & ~fileCreationMask());
    return written;
}

void LocalProvider::deleteFile(const QString& relativePath) {
    const QByteArray path = nativePath(root_.checkParentNotSymlinked(fullPath(relativePath)));
    // The path can be captured by reference because `blockingIO` waits for the work. Exceptions
    // thrown in it reach the caller through the future.
    blockingIO([&path] {
        refuseDirectory(path);
        if (unlink(path.constData()) != 0)
            throw PosixError::fromErrno();
    });
}

void LocalProvider::removeDirectory(const QString& relativePath) {
    const QByteArray path = nativePath(root_.checkParentNotSymlinked(fullPath(relativePath)));
    const std::optional<struct stat> status = linkStatus(path);
    if (!status) {
        // A folder that is already gone counts as removed. `errno` still comes from `linkStatus`,
        // so no other call may be put in between.
        if (errno == ENOENT)
            return;
        throw PosixError::fromErrno();
    }
    // A link standing where the folder was expected is removed itself; the folder it points to is
    // left alone.
    if (S_ISLNK(status->st_mode)) {
        if (unlink(path.constData()) != 0)
            throw PosixError::fromErrno();
        return;
    }
    if (removeDirectoryIfOnlyJunk(path))
        return;
    // Names what kept the folder from being removed, without the junk names, which would not have
    // stopped it.
    QStringList leftovers;
    for (const QByteArray& name : listDirectoryNames(path)) {
        const QString text = QString::fromUtf8(name);  // shown to the user only
        if (!isJunkName(text))
            leftovers.append(text);
    }
    throw DirectoryNotEmptyError(leftovers);
}

void LocalProvider::createDirectory(const QString& relativePath) {
    makeDirectories(nativePath(root_.checkParentNotSymlinked(fullPath(relativePath))));
}

// Missing attributes and a failed listing both give an empty result. Links are not followed, so
// those of a link are its own.
ExtendedAttributes LocalProvider::readExtendedAttributes(const QString& relativePath) {
    const QByteArray path = nativePath(fullPath(relativePath));
    ExtendedAttributes attributes;
    const ssize_t size = llistxattr(path.constData(), nullptr, 0);
    if (size < 1)
        return attributes;
    QByteArray names(size, '\0');
    const ssize_t listed = llistxattr(path.constData(), names.data(), size_t(names.size()));
    if (listed < 1)
        return attributes;
    names.truncate(listed);
    // The kernel ends each name with a NUL, so the split leaves an empty last item, which the
    // prefix test below drops.
    for (const QByteArray& rawName : names.split('\0')) {
        const QString name = QString::fromUtf8(rawName);
        // Only the user namespace belongs to the file's content; the others are the system's.
        if (!name.startsWith(u"user.") || isExcludedAttribute(name))
            continue;
        if (std::optional<QByteArray> value = attributeValue(path, rawName.constData()))
            attributes.insert(name, *value);
    }
    return attributes;
}

void LocalProvider::writeExtendedAttributes(const QString& relativePath, const ExtendedAttributes& attributes) {
    const QByteArray path = nativePath(fullPath(relativePath));
    // Flag 0 creates an attribute or replaces its value. Attributes of the file that are not in
    // the map stay as they are.
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        lsetxattr(path.constData(), it.key().toUtf8().constData(), it.value().constData(), size_t(it.value().size()), 0);
}

void LocalProvider::moveToTrash(const QString& relativePath) {
    const QString path = root_.checkParentNotSymlinked(fullPath(relativePath));
    refuseDirectory(nativePath(path));
    // A result of 0 means success; any other value is an error number and is passed on as such.
    if (const int failure = moveToFreedesktopTrash(path))
        throw PosixError(failure);
}

void LocalProvider::createSymlink(const QString& relativePath, const QString& target) {
    const QByteArray path = nativePath(root_.checkParentNotSymlinked(fullPath(relativePath)));
    makeDirectories(parentOf(path));
    // `symlink` fails when the name exists, so the old item goes first. The status is that of the
    // item itself, so an existing link is replaced and its target is untouched. A folder gives way
    // only if it holds nothing but junk.
    if (const std::optional<struct stat> status = linkStatus(path)) {
        if (S_ISDIR(status->st_mode)) {
            if (!removeDirectoryIfOnlyJunk(path))
                throw DirectoryInTheWayError();
        } else if (unlink(path.constData()) != 0) {
            throw PosixError::fromErrno();
        }
    }
    // The target is stored as given and not looked up, so a link may point to something that does
    // not exist.
    if (symlink(nativePath(target).constData(), path.constData()) != 0)
        throw PosixError::fromErrno();
}

bool LocalProvider::rootExists() {
    struct stat status {};
    // Unlike `linkStatus`, `::stat` follows links, so a base path that is a link to a folder
    // counts as existing.
    return ::stat(nativePath(root_.basePath).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

void LocalProvider::copyLocal(const QString& sourcePath, const LocalProvider& target, const QString& targetPath,
                              const FileAttributes& attributes, std::stop_token stop,
                              const SourceCheck& checkSource) const {
    // Each side is checked by its own root: the destination by the target's link mode, the source
    // by this provider's.
    const QByteArray destination = nativePath(target.root_.checkParentNotSymlinked(target.fullPath(targetPath)));
    makeDirectories(parentOf(destination));
    // Opened like a read: only a regular file is ever copied, whatever the link mode.
    const FileDescriptor source = root_.openForReading(fullPath(sourcePath));
    // Taken before the copy, to supply the date and permissions. `checkSource` gets a second
    // reading made afterwards, so it can notice a source that changed meanwhile; an exception from
    // it ends the copy before the commit.
    struct stat status {};
    if (fstat(source.get(), &status) != 0)
        throw PosixError::fromErrno();
    TemporaryFile temporary(destination);
    copyContent(source.get(), temporary.fd(), stop);
    throwIfCancelled(stop);
    if (checkSource)
        checkSource(openFileStatus(source.get()));
    FileAttributes applied = attributes;
    if (!applied.modificationDate)
        applied.modificationDate = modificationDate(status);  // as a file copy keeps it
    // The mask keeps the read, write and execute bits and drops set-user-ID, set-group-ID and
    // sticky.
    temporary.commitAs(destination, applied, status.st_mode & 0777);
}

} // namespace ordel
