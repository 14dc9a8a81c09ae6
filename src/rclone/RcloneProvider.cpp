/*
 * Serves an rclone remote as a file provider: it connects, lists, reads, writes and removes by
 * turning each operation into library calls on a connection string. `connect` has to come first
 * for a configured endpoint, because it resolves that string, pins host keys and learns what the
 * remote can do. Scans turn one recursive listing into filtered entries, while `stat` answers from
 * one cached listing per folder where it can. What `stat` finds absent is remembered, so that a
 * later `write` does not overwrite a file that has appeared since. `mutex_` guards this shared
 * state and is released during remote calls.
 */
#include "rclone/RcloneProvider.h"

#include "compare/FilterEngine.h"
#include "model/Texts.h"
#include "providers/HexPairs.h"
#include "providers/PathRules.h"
#include "providers/ProviderErrors.h"
#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneHostKeys.h"
#include "rclone/RcloneRemoteParameters.h"
#include "rclone/RcloneTransfers.h"
#include "rclone/RcloneWorkQueue.h"

#include <QCryptographicHash>
#include <QJsonDocument>

#include <algorithm>

namespace ordel {

namespace {

using FilterEngine::DirectoryDecision;
using FilterEngine::DirectoryDecisionCache;
using FilterEngine::ScanFilter;

/// One day in nanoseconds: a remote this coarse cannot tell versions of a file apart.
constexpr qint64 kCoarsestPrecision = 86400LL * 1000 * 1000 * 1000;
// Used by providers made from a bare connection string, which have no scan concurrency passed to
// them.
constexpr int kConnectionStringConcurrency = 8;
// The number of remaining files named when a folder cannot be removed.
constexpr qsizetype kShownLeftovers = 3;

const QString kList = QStringLiteral("operations/list");

/// A stream that fails at its first pull, for a path refused before anything was opened.
class FailedStream : public ByteStream {
public:
    explicit FailedStream(std::exception_ptr failure) : failure_(std::move(failure)) {}
    std::optional<QByteArray> next(std::stop_token) override {
        // The exchange empties the member, so the failure is thrown once and a further pull
        // reports the end of the stream.
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
        return std::nullopt;
    }

private:
    std::exception_ptr failure_;
};

FileEntry entryOf(const RcloneItem& item, const QString& relativePath, const QString& storedPath) {
    FileEntry entry;
    entry.relativePath = relativePath;
    // Whatever size the listing gives for a folder is ignored.
    entry.size = item.isDir ? 0 : item.size;
    entry.modificationDate = parseModTime(item.modTime);
    entry.isDirectory = item.isDir;
    // `diskPath` is set only where the stored spelling differs, so an entry without it is stored
    // under its relative path.
    if (storedPath != relativePath)
        entry.diskPath = storedPath;
    return entry;
}

/// Whether a listed file is a temporary of ours left behind by a run that died, in a folder
/// the scan keeps (an excluded folder is left alone, whatever lies in it).
bool isStaleInKeptFolder(const RcloneItem& item, const QString& path, const QDateTime& now, const ScanFilter& filter,
                         DirectoryDecisionCache& cache) {
    if (item.isDir || !isStaleTemporary(lastPathComponent(path), parseModTime(item.modTime), now))
        return false;
    // A file at the top has no parent folder that the filter could have pruned.
    const QString parent = parentPath(path);
    return parent.isEmpty() || filter.directoryDecision(parent, cache) != DirectoryDecision::pruned;
}

bool keptByFilter(const ScanFilter& filter, const QString& path, bool isDirectory, DirectoryDecisionCache& cache) {
    // A folder stays unless it is pruned outright; `entriesOfListing` passes the remaining ones
    // through `pruneDirectories` once the list is complete.
    if (isDirectory)
        return filter.directoryDecision(path, cache) != DirectoryDecision::pruned;
    return filter.keepsEntry(path, false, cache);
}

} // namespace

RcloneProvider::RcloneProvider(Endpoint endpoint, std::vector<RcloneRemote> remotes, int scanConcurrency)
    : endpoint_(std::move(endpoint)), remotes_(std::move(remotes)), scanConcurrency_(std::max(scanConcurrency, 1)) {}

// Leaves `endpoint_` empty, which is how `connect` knows that there is no remote to resolve and no
// host key to pin.
RcloneProvider::RcloneProvider(QString fs) : scanConcurrency_(kConnectionStringConcurrency), fs_(std::move(fs)) {}

std::unique_ptr<RcloneProvider> RcloneProvider::withConnectionString(const QString& fs) {
    return std::unique_ptr<RcloneProvider>(new RcloneProvider(fs));
}

QString RcloneProvider::connectionString() const {
    std::lock_guard lock(mutex_);
    return fs_;
}

QByteArray RcloneProvider::call(const QString& method, const QJsonObject& input) const {
    const QByteArray json = QJsonDocument(input).toJson(QJsonDocument::Compact);
    // The token is copied under the lock, which is released before the blocking call, so other
    // threads can work meanwhile. Methods without a stop parameter, such as `deleteFile`, are
    // still interrupted through the token given to `connect`.
    const std::stop_token stop = [&] {
        std::lock_guard lock(mutex_);
        return runStop_;
    }();
    return blocking<QByteArray>([&] { return rcloneCall(method, json, stop); });
}

QJsonObject RcloneProvider::at(const QString& remote) const {
    return {{QStringLiteral("fs"), connectionString()}, {QStringLiteral("remote"), remote}};
}

// MARK: connection

void RcloneProvider::connect(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        // Stored before anything else, because the checks below go through `call`, which reads it.
        runStop_ = stop;
    }
    if (!endpoint_) {
        checkFsInfo(connectionString());
        return;
    }
    const QString name = endpoint_->rcloneRemote.value_or(QString());
    // Missing keys are stored before `connectOnce` resolves the remote, since the library reaches
    // an sftp server only with pinned keys.
    RcloneHostKeys::pinMissingHostKeys(name, remotes_, stop);
    try {
        connectOnce(name);
    } catch (const RcloneError& error) {
        // Keys are probed again only after a host key error. If that changes nothing, a second
        // attempt would fail the same way, so the first error is passed on. There is one retry at
        // most.
        if (!RcloneHostKeys::isHostKeyError(error) || !RcloneHostKeys::repinHostKeys(name, remotes_, stop))
            throw;
        connectOnce(name);
    }
}

void RcloneProvider::connectOnce(const QString& remoteName) {
    const QString candidate = resolveRemote(remoteName, endpoint_->path, remotes_);
    checkFsInfo(candidate);
    std::lock_guard lock(mutex_);
    // Assigned only after the check has passed, so a failed attempt leaves the previous connection
    // string in place.
    fs_ = candidate;
}

void RcloneProvider::checkFsInfo(const QString& fs) {
    const QString method = QStringLiteral("operations/fsinfo");
    const RcloneFsInfo info = decodeFsInfo(call(method, {{QStringLiteral("fs"), fs}}), method);
    // The limit is 86,400,000,000,000 ns. A remote that keeps whole seconds reports 1,000,000,000
    // and passes; one that keeps only dates is refused.
    if (info.precision >= kCoarsestPrecision)
        throw RcloneError(localized("rclone.noModTime"), 500);
    std::lock_guard lock(mutex_);
    // A remote that does not say whether it can hold empty folders is treated as having real ones.
    hasRealDirectories_ = info.canHaveEmptyDirectories.value_or(true);
}

bool RcloneProvider::rootExists() {
    const bool realDirectories = [&] {
        std::lock_guard lock(mutex_);
        return hasRealDirectories_;
    }();
    // Without real folders, a base path exists only while something is stored below it.
    const QJsonObject options = realDirectories
                                    ? QJsonObject{{QStringLiteral("dirsOnly"), true}}
                                    : QJsonObject{{QStringLiteral("noModTime"), true}, {QStringLiteral("noMimeType"), true}};
    QJsonObject input = at(QString());
    input.insert(QStringLiteral("opt"), options);
    try {
        const std::vector<RcloneItem> items = decodeListing(call(kList, input), kList);
        // With real folders, a listing that succeeds proves the base path exists, even when it is
        // empty. Otherwise at least one item is needed.
        return realDirectories || !items.empty();
    } catch (const RcloneError& error) {
        // Only a missing path means "no"; other failures are thrown, so an unreachable remote is
        // not mistaken for an empty one.
        if (error.status == 404)
            return false;
        throw;
    }
}

// MARK: scan

FileListing RcloneProvider::scan(const QString& relativePath, std::stop_token stop) {
    const ScanSettings settings = beginScan();
    // A missing base path gives an empty listing, not an error. The check is skipped for
    // subfolders.
    if (relativePath.isEmpty() && !rootExists())
        return {};
    const QByteArray json = rcloneListing(connectionString(), relativePath, scanConcurrency_, settings.progress, stop);
    ListingEntries listed = entriesOfListing(decodeListing(json, kList), relativePath, settings.filters);
    // Reports the counts left after filtering, which can be lower than the number of items the
    // remote listed.
    if (settings.progress)
        settings.progress(listed.counts);
    recordDiskPaths(std::move(listed.diskPaths));
    recordScanResult(std::move(listed.incompletePaths));
    recordStaleTemporaries(std::move(listed.staleTemporaries));
    return std::move(listed.entries);
}

RcloneProvider::ListingEntries RcloneProvider::entriesOfListing(const std::vector<RcloneItem>& items,
                                                                const QString& relativePath,
                                                                const std::optional<FilterSet>& filters,
                                                                const QDateTime& now) {
    const ScanFilter filter = filters ? ScanFilter(filters->excludes, filters->includes) : ScanFilter();
    DirectoryDecisionCache decisions;
    QHash<QString, QString> seen; // NFC path → stored path
    ListingEntries listed;
    listed.entries.reserve(items.size());
    for (const RcloneItem& item : items) {
        // Listed paths are relative to the listed folder. For a scan of "docs", the item "a.txt"
        // becomes "docs/a.txt", so entries of partial and full scans share one form.
        const QString stored = relativePath.isEmpty() ? item.path : relativePath + u'/' + item.path;
        // A remote may store "é" as one character or as "e" with a combining accent. Entries use
        // the composed form, so that names compare equal on both sides of a sync.
        const QString path = stored.normalized(QString::NormalizationForm_C);
        // Recording a leftover does not take it out of the listing; the filter below still decides
        // about that.
        if (isStaleInKeptFolder(item, path, now, filter, decisions))
            listed.staleTemporaries.insert(path);
        if (!keptByFilter(filter, path, item.isDir, decisions))
            continue;
        const auto earlier = seen.constFind(path);
        if (earlier != seen.constEnd()) {
            // Two different stored names share one composed form, and a single entry cannot stand
            // for both. The first is kept and the folder is marked incomplete. An exact repeat of
            // the same item is only skipped.
            if (*earlier != stored)
                listed.incompletePaths.insert(parentPath(path));
            continue;
        }
        seen.insert(path, stored);
        (item.isDir ? listed.counts.folders : listed.counts.files) += 1;
        listed.entries.push_back(entryOf(item, path, stored));
        // Remembered so that later operations on the composed path can reach the file under its
        // stored name.
        if (stored != path)
            listed.diskPaths.insert(path, stored);
    }
    listed.entries = filter.pruneDirectories(listed.entries);
    return listed;
}

// MARK: file operations

QString RcloneProvider::remotePath(const QString& relativePath) const {
    // The file operations below obtain their remote path here, so an unsafe path is refused before
    // it reaches the library.
    if (!isSafeRelativePath(relativePath))
        throw UnsafePathError();
    return diskRelativePath(relativePath);
}

FileEntry RcloneProvider::stat(const QString& relativePath) {
    const QString remote = remotePath(relativePath);
    const auto notFound = [&] {
        return RcloneError(localized("rclone.notFound %@", {relativePath}), 404);
    };
    // A sync asks about every path it copies to; on most remotes a file that is not there costs
    // a listing of its folder, so one listing per folder answers for all of them.
    if (absentByFolderListing(remote))
        throw notFound();
    const QString method = QStringLiteral("operations/stat");
    const std::optional<RcloneItem> item = decodeStat(call(method, at(remote)), method);
    if (!item) {
        std::lock_guard lock(mutex_);
        // The listing had the name but the file itself was not found. It is marked like any other
        // absent path, so that `write` creates it without replacing.
        createOnly_.insert(remote);
        throw notFound();
    }
    return entryOf(*item, relativePath, remote);
}

bool RcloneProvider::absentByFolderListing(const QString& remote) {
    const QString folder = parentPath(remote);
    const QString name = lastPathComponent(remote).normalized(QString::NormalizationForm_C);
    // Must come before the lock below, because it takes `mutex_` itself.
    listFolderOnce(folder);
    std::lock_guard lock(mutex_);
    const bool absent = !listedNames_.value(folder).contains(name);
    // The next `write` to this path then runs in create-only mode and fails with
    // `DestinationAppearedError` if someone else has put a file there meanwhile.
    if (absent)
        createOnly_.insert(remote);
    return absent;
}

// A folder is in one of three states: listed already, being listed by another thread, or unknown.
// Only the unknown case contacts the remote.
void RcloneProvider::listFolderOnce(const QString& folder) {
    std::unique_lock lock(mutex_);
    if (listedNames_.contains(folder))
        return;
    if (const auto underWay = listingsUnderWay_.constFind(folder); underWay != listingsUnderWay_.cend()) {
        // A copy is needed, because the listing thread removes the map's entry once it is done.
        const std::shared_future<void> listing = *underWay;
        // The listing thread needs the lock to store its result, so waiting while holding it would
        // block both threads for good.
        lock.unlock();
        listing.get(); // its failure is every waiter's
        return;
    }
    std::promise<void> listed;
    // Entered under the same lock as the checks above, so two threads cannot both decide to list
    // the folder.
    listingsUnderWay_.insert(folder, listed.get_future().share());
    lock.unlock();
    try {
        QSet<QString> names = namesInFolder(folder);
        lock.lock();
        // The names are stored and the pending entry is removed under one lock, so another thread
        // finds the folder either pending or listed, not in between.
        listedNames_.insert(folder, std::move(names));
        listingsUnderWay_.remove(folder);
        listed.set_value();
    } catch (...) {
        lock.lock();
        listingsUnderWay_.remove(folder); // the next look lists it again
        listed.set_exception(std::current_exception());
        throw;
    }
}

QSet<QString> RcloneProvider::namesInFolder(const QString& remote) const {
    QJsonObject input = at(remote);
    input.insert(QStringLiteral("opt"), QJsonObject{{QStringLiteral("noModTime"), true}, {QStringLiteral("noMimeType"), true}});
    QSet<QString> names;
    try {
        for (const RcloneItem& item : decodeListing(call(kList, input), kList))
            names.insert(item.path.normalized(QString::NormalizationForm_C));
    } catch (const RcloneError& error) {
        // A folder that does not exist yet gives an empty set, so each path asked about in it
        // counts as absent without a further call.
        if (error.status != 404)
            throw;
    }
    return names;
}

// Keeps the cached state in step with this provider's own changes, so that `stat` need not list
// the folder again. Call it only after the remote has confirmed the change.
void RcloneProvider::noteName(const QString& remote, bool present) {
    const QString folder = parentPath(remote);
    const QString name = lastPathComponent(remote).normalized(QString::NormalizationForm_C);
    std::lock_guard lock(mutex_);
    // A path that exists now may be replaced by the next write. A removal does not set the mark
    // again; only a later `stat` does.
    if (present)
        createOnly_.remove(remote);
    const auto listed = listedNames_.find(folder);
    // A folder not listed so far needs no update, because its first listing will show the change.
    if (listed == listedNames_.end())
        return;
    if (present)
        listed->insert(name);
    else
        listed->remove(name);
}

std::unique_ptr<ByteStream> RcloneProvider::readStream(const QString& relativePath) {
    try {
        return rcloneReadStream(connectionString(), remotePath(relativePath));
    } catch (...) {
        // Callers handle failures in one place, while pulling from the stream, whether the path
        // was refused or the opening failed.
        return std::make_unique<FailedStream>(std::current_exception());
    }
}

QString RcloneProvider::contentHash(const QString& relativePath, std::stop_token stop) {
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // The whole file is read from the remote and hashed in chunks, so memory use does not grow
    // with its size. A refused path shows as an exception from the first `next`.
    const std::unique_ptr<ByteStream> stream = readStream(relativePath);
    while (const std::optional<QByteArray> chunk = stream->next(stop))
        digest.addData(*chunk);
    return hexPairs(digest.result()).join(QString());
}

qint64 RcloneProvider::write(const QString& relativePath, ByteStream& stream, const FileAttributes& attributes,
                             const WriteProgressHandler& progress, std::stop_token stop) {
    const QString remote = remotePath(relativePath);
    const RcloneWriteMode mode = [&] {
        std::lock_guard lock(mutex_);
        // Only a path that `stat` reported absent is written in create-only mode; a path not asked
        // about is replaced.
        return createOnly_.contains(remote) ? RcloneWriteMode::createOnly : RcloneWriteMode::replace;
    }();
    try {
        const qint64 written = rcloneWrite(connectionString(), remote, stream, attributes, progress, stop, mode);
        noteName(remote, true);
        return written;
    } catch (const DestinationAppearedError&) {
        // The file is there after all. Noting it clears the create-only mark, and the next `stat`
        // will ask the remote about it instead of answering "absent" from the cache.
        noteName(remote, true);
        throw;
    }
}

void RcloneProvider::deleteFile(const QString& relativePath) {
    const QString remote = remotePath(relativePath);
    call(QStringLiteral("operations/deletefile"), at(remote));
    // `call` throws on failure, so the name stays in the cached listing unless the file was really
    // deleted.
    noteName(remote, false);
}

void RcloneProvider::createDirectory(const QString& relativePath) {
    const QString remote = remotePath(relativePath);
    call(QStringLiteral("operations/mkdir"), at(remote));
    noteName(remote, true);
}

// Removes a folder that holds nothing but subfolders and junk files. The whole tree is listed and
// sorted into groups first, so a folder with other files in it is refused before anything is
// deleted.
void RcloneProvider::removeDirectory(const QString& relativePath) {
    const QString remote = remotePath(relativePath);
    QJsonObject input = at(remote);
    input.insert(QStringLiteral("opt"), QJsonObject{{QStringLiteral("recurse"), true}, {QStringLiteral("noMimeType"), true}});
    std::vector<RcloneItem> items;
    try {
        items = decodeListing(call(kList, input), kList);
    } catch (const RcloneError& error) {
        // A folder that is already gone counts as removed.
        if (error.status == 404)
            return;
        throw;
    }
    std::vector<RcloneItem> junk, folders;
    QStringList leftovers;
    for (const RcloneItem& item : items) {
        if (item.isDir)
            folders.push_back(item);
        else if (isJunkName(lastPathComponent(item.path)))
            junk.push_back(item);
        else if (leftovers.size() < kShownLeftovers)
            leftovers.append(item.path);
    }
    // The list stops growing at three names, but one is enough to refuse, so the limit shortens
    // only the message.
    if (!leftovers.isEmpty())
        throw DirectoryNotEmptyError(leftovers);
    for (const RcloneItem& file : junk)
        call(QStringLiteral("operations/deletefile"), at(remote + u'/' + file.path));
    // Deepest first, so that every folder goes before its parent.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const RcloneItem& a, const RcloneItem& b) { return a.path.size() > b.path.size(); });
    // Forgotten before the first folder goes, so a failure halfway leaves no cached listing for
    // folders that no longer exist.
    forgetListingsBelow(remote);
    // A path is longer than that of any folder above it, "a/b" with 3 characters against "a" with
    // 1, so ordering by length is enough.
    for (const RcloneItem& folder : folders)
        call(QStringLiteral("operations/rmdir"), at(remote + u'/' + folder.path));
    // This call is for empty folders, unlike a recursive purge, which would also take files that
    // arrived after the listing.
    call(QStringLiteral("operations/rmdir"), at(remote));
    noteName(remote, false);
}

void RcloneProvider::forgetListingsBelow(const QString& remote) {
    std::lock_guard lock(mutex_);
    // The trailing slash limits the match to real descendants: removing "a/b" forgets "a/b" and
    // "a/b/c" but keeps "a/bc".
    const QString below = remote + u'/';
    listedNames_.removeIf([&](const auto& listed) { return listed.key() == remote || listed.key().startsWith(below); });
}

void RcloneProvider::moveToTrash(const QString&) {
    // Fails instead of deleting for good, so a permanent removal happens only when the caller asks
    // for it through `deleteFile`.
    throw RcloneError(localized("rclone.unsupported.trash"), 500);
}

void RcloneProvider::createSymlink(const QString&, const QString&) {
    throw RcloneError(localized("rclone.unsupported.link"), 500);
}

} // namespace ordel
