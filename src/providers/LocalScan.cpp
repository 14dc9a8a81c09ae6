/*
 * Walks a folder tree with several threads and returns its entries together with the paths it
 * could not read. Workers take folders from a shared queue, list each one, filter and classify its
 * names into a batch of their own, then merge the batch and queue the subfolders found. The walk
 * ends when the queue is empty and no worker is busy. `queueMutex_` guards the queue and `mutex_`
 * the results; the two are never held together. Once the workers have been joined, `run` reads the
 * results without a lock.
 */
#include "providers/LocalScan.h"

#include "model/LogService.h"
#include "providers/LocalFiles.h"
#include "providers/PathRules.h"


#include <cerrno>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace ordel {

namespace {

using localfiles::entry;

/// One folder waiting to be listed.
struct FolderTask {
    QByteArray path;          // absolute, stored spelling, no link on the way
    QString relativePath;     // NFC
    QString diskRelativePath; // stored spelling, set only when it differs from relativePath
    // True when the folder lies within an included one, or when there are no include rules; its
    // content then needs no include match of its own.
    bool insideInclude = false;
};

/// One name of a listing. A plain ASCII name is its own NFC form and is read from the stored
/// bytes when its path is made; any other name is decoded, composed and, where that changes
/// it, keeps its stored spelling.
struct ListedName {
    // An offset, not a pointer, because the block moves in memory as it grows.
    qsizetype offset = 0;     // of the NUL-terminated stored name in FolderListing::storedNames
    qsizetype length = 0;     // in bytes
    bool isAscii = true;
    QString name;             // set for a name that is not ASCII
    std::optional<QString> storedName;
};

// The descriptor stays open beside the names, so that `addItem` can examine each one relative to
// the very folder that was listed.
struct FolderListing {
    localfiles::FileDescriptor folder;
    QByteArray storedNames;
    std::vector<ListedName> names;
    bool hasRenamedNames = false;
};

// The cast matters where `char` is signed: a byte such as 0xC3 would be negative there and pass
// for ASCII.
bool isAsciiName(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return (unsigned char)byte < 0x80; });
}

/// The relative path of a name in a folder, made in one allocation.
QString joinPath(const QString& folder, QLatin1StringView asciiName) {
    // An empty folder stands for the root of the scan, whose names must not get a leading slash.
    if (folder.isEmpty())
        return QString(asciiName);
    QString path;
    path.reserve(folder.size() + 1 + asciiName.size());
    path.append(folder).append(u'/').append(asciiName);
    return path;
}

QString joinPath(const QString& folder, const QString& name) {
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// Reads the names of a folder, or gives `nullopt` on any error, even one halfway through: a
// partial listing would pass for a complete one and hide the files left out.
std::optional<FolderListing> listFolder(const QByteArray& path) {
    FolderListing listing;
    const int fd = localfiles::openFolderWithoutLinks(path);
    if (fd < 0)
        return std::nullopt;
    // `closedir` closes the descriptor its stream was opened on, so the stream gets a duplicate
    // and `listing.folder` stays usable.
    DIR* stream = fdopendir(dup(fd));
    listing.folder = localfiles::FileDescriptor(fd);
    if (!stream)
        return std::nullopt;
    for (;;) {
        // `readdir` returns null at the end as well as on an error, and only `errno` tells them
        // apart. It is cleared on each round because calls made for the previous name may have set
        // it.
        errno = 0;
        const dirent* entry = readdir(stream);
        if (!entry)
            break;
        const char* raw = entry->d_name;
        const size_t length = strlen(raw);
        if ((length == 1 && raw[0] == '.') || (length == 2 && raw[0] == '.' && raw[1] == '.'))
            continue;
        const QByteArrayView bytes(raw, qsizetype(length));
        ListedName listed{listing.storedNames.size(), qsizetype(length), isAsciiName(bytes), {}, {}};
        if (!listed.isAscii) {
            QString stored = decodeFileName(bytes);
            listed.name = composedPath(stored);
            if (listed.name != stored) {
                listed.storedName = std::move(stored);
                listing.hasRenamedNames = true;
            }
        }
        // The NUL is copied too, so that each name can be passed to system calls straight from the
        // block. "a" and "bc" get offsets 0 and 2 and fill 5 bytes.
        listing.storedNames.append(raw, qsizetype(length + 1));
        listing.names.push_back(std::move(listed));
    }
    // Saved first, since `closedir` may change `errno`.
    const int readError = errno;
    closedir(stream);
    if (readError != 0)
        return std::nullopt;
    return listing;
}

using FolderIdentity = std::pair<dev_t, ino_t>;

/// The shared state of one walk.
class LocalScan {
public:
    LocalScan(const LocalScanRequest& request, std::stop_token stop) : request_(request), stop_(std::move(stop)) {}

    LocalScanResult run();

private:
    // Belongs to one worker until `merge`, so filling it needs no lock. It refers to the task and
    // must not outlive it.
    struct FolderBatch {
        const FolderTask& task;
        FileListing entries;
        std::vector<FolderTask> subfolders;
        std::vector<std::pair<QString, QString>> diskPaths;
        QSet<QString> names;  // used only when some name of the folder changes under NFC
        bool deduplicate = false;
    };

    void work();
    void listAndMerge(const FolderTask& task);
    std::optional<FolderListing> listWithRetries(const FolderTask& task) const;
    bool droppedEarly(const QString& path, bool insideInclude) const;
    void addItem(FolderBatch& batch, const FolderListing& listing, const ListedName& listed);
    void addLink(FolderBatch& batch, int folder, const char* storedName, const QString& path,
                 const QString& diskPath, const struct stat& own);
    void addFolder(FolderBatch& batch, QByteArray walkPath, const QString& path, const QString& diskPath,
                   const struct stat& own, FolderIdentity identity, bool isLink);
    void addFile(FolderBatch& batch, const QString& path, const QString& diskPath, const struct stat& values,
                 bool isLink);
    void append(FolderBatch& batch, FileEntry entry, const QString& diskPath);
    void merge(FolderBatch& batch);
    void joinBatches();
    void recordIncomplete(const QString& path);
    void noteIfStaleTemporary(QStringView name, const QString& path, const struct stat& own);

    // Held by reference, so the request must live until `run` returns. The two flags below are
    // computed from it and must be declared after it.
    const LocalScanRequest& request_;
    const std::stop_token stop_;
    const bool follows_ = request_.symlinkMode == SymlinkMode::follow;
    const bool filters_ = request_.filter.hasExcludes() || request_.filter.hasIncludes();
    const QDateTime startedAt_ = QDateTime::currentDateTimeUtc();

    // Guards `queue_` and `busy_`.
    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<FolderTask> queue_;
    // Workers now handling a folder. While it is above 0, an empty queue may still be refilled.
    int busy_ = 0;

    std::mutex mutex_;  // guards everything below
    LocalScanResult result_;
    /// Each folder's entries, joined once at the end: a listing grown entry by entry would
    /// move every entry again and take fresh memory each time it doubles.
    std::vector<FileListing> mergedBatches_;
    ScanCount count_;
    // Device and inode pairs identify a folder whichever path leads to it.
    std::set<FolderIdentity> seenRealFolders_;
};

// Runs the walk to its end on its own threads. A root that is missing or not a folder gives an
// empty result, not an exception.
LocalScanResult LocalScan::run() {
    struct stat rootStatus {};
    const QByteArray root = localfiles::nativePath(request_.root);
    if (::stat(root.constData(), &rootStatus) != 0 || !S_ISDIR(rootStatus.st_mode))
        return {};
    // The base folder may be reached through links; nothing below it is, except where follow
    // mode walks a link's resolved folder. Walks therefore start from resolved paths.
    char* realRoot = realpath(root.constData(), nullptr);
    if (!realRoot)
        return {};
    const QByteArray walkRoot(realRoot);
    free(realRoot);
    // The root counts as seen, so that in follow mode a link leading back to it is not walked.
    seenRealFolders_.insert({rootStatus.st_dev, rootStatus.st_ino});
    queue_.push_back({walkRoot, QString(), QString(), !request_.filter.hasIncludes()});
    {
        // Leaving this scope joins the threads. What follows relies on that, as it reads `count_`
        // and `result_` without a lock.
        std::vector<std::jthread> workers;
        for (int i = 0; i < std::max(1, request_.concurrency); ++i)
            workers.emplace_back([this] { work(); });
    }
    // The reports during the walk come at intervals, so the final total is given once more.
    if (request_.progress)
        request_.progress(count_);
    joinBatches();
    // A folder is kept during the walk if it might contain an included item. Whether it does is
    // known only from the joined listing, so pruning has to wait until now.
    if (request_.filter.hasIncludes())
        result_.entries = request_.filter.pruneDirectories(result_.entries);
    return std::move(result_);
}

void LocalScan::work() {
    for (;;) {
        FolderTask task;
        {
            std::unique_lock lock(queueMutex_);
            // An empty queue alone is no reason to leave, since a busy worker may still add
            // subfolders. With nobody busy none can come, and the worker returns.
            queueChanged_.wait(lock, [this] { return !queue_.empty() || busy_ == 0; });
            if (queue_.empty())
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
        }
        // After a stop request folders are still taken from the queue but no longer listed, so it
        // drains and the workers leave by the normal way.
        if (!stop_.stop_requested())
            listAndMerge(task);
        {
            std::lock_guard lock(queueMutex_);
            // Lowered only after `listAndMerge` has queued the subfolders. Otherwise another
            // worker could find the queue empty with nobody busy and leave too early.
            --busy_;
        }
        // Wakes all workers, since several subfolders may have been added, or this may have been
        // the last folder and everyone has to leave.
        queueChanged_.notify_all();
    }
}

// A local folder gets one attempt. On a network volume up to two more follow, after 500 ms and
// 1000 ms. A stop request is noticed before a pause, not during it.
std::optional<FolderListing> LocalScan::listWithRetries(const FolderTask& task) const {
    using namespace std::chrono_literals;
    std::optional<FolderListing> listing = listFolder(task.path);
    if (request_.isNetworkFS) {
        for (const auto pause : {500ms, 1000ms}) {
            if (listing || stop_.stop_requested())
                break;
            std::this_thread::sleep_for(pause);
            listing = listFolder(task.path);
        }
    }
    return listing;
}

void LocalScan::listAndMerge(const FolderTask& task) {
    std::optional<FolderListing> listing = listWithRetries(task);
    // The folder's own entry is already in its parent's batch, so it stays listed while its
    // content is marked unknown. The root is recorded as an empty path.
    if (!listing) {
        recordIncomplete(task.relativePath);
        return;
    }
    FolderBatch batch{task, {}, {}, {}, {}, listing->hasRenamedNames};
    batch.entries.reserve(listing->names.size());
    for (const ListedName& listed : listing->names) {
        // The half-filled batch is dropped, so a stopped walk never merges part of a folder.
        if (stop_.stop_requested())
            return;
        addItem(batch, *listing, listed);
    }
    // Merged before the subfolders can be taken by a worker, so the entry of a folder comes before
    // its content in the joined result.
    merge(batch);
    std::lock_guard lock(queueMutex_);
    for (FolderTask& subfolder : batch.subfolders)
        queue_.push_back(std::move(subfolder));
}

// Saves the status call for names that cannot matter. The type is not known yet, so a name is
// dropped only if the rules would reject it both as a folder and as a file.
bool LocalScan::droppedEarly(const QString& path, bool insideInclude) const {
    const FilterEngine::ScanFilter& filter = request_.filter;
    const bool droppedAsFolder = filter.isDirectoryExcluded(path)
        || (filter.hasIncludes() && !insideInclude && !filter.directoryMatchesInclude(path)
            && !filter.mayContainIncludes(path, false));
    return droppedAsFolder && (filter.isFileExcluded(path) || filter.isOutsideIncludes(path, insideInclude));
}

void LocalScan::addItem(FolderBatch& batch, const FolderListing& listing, const ListedName& listed) {
    const FolderTask& task = batch.task;
    const char* storedName = listing.storedNames.constData() + listed.offset;
    const QString path = listed.isAscii ? joinPath(task.relativePath, QLatin1StringView(storedName, listed.length))
                                        : joinPath(task.relativePath, listed.name);
    // A view into `path`, not a copy. For an ASCII name the byte count equals the number of
    // characters, so either length cuts off exactly the last component.
    const QStringView name = QStringView(path).last(listed.isAscii ? listed.length : listed.name.size());
    if (batch.deduplicate && batch.names.contains(name.toString()))
        return;  // another spelling of a name already listed
    if (filters_ && droppedEarly(path, task.insideInclude))
        return;
    struct stat own {};
    // Looked up relative to the open folder, so a renamed parent does not matter. A name that
    // cannot be examined is recorded as incomplete, not silently left out.
    if (fstatat(listing.folder.get(), storedName, &own, AT_SYMLINK_NOFOLLOW) != 0) {
        recordIncomplete(path);
        return;
    }
    // A difference further up counts too. If folder "é" is stored as "e" plus a combining accent,
    // its child "a.txt" needs a disk path although its own name is plain.
    const bool spellingDiffers = listed.storedName || !task.diskRelativePath.isEmpty();
    const QString diskPath = spellingDiffers
        ? joinPath(task.diskRelativePath.isEmpty() ? task.relativePath : task.diskRelativePath,
                   listed.storedName.value_or(name.toString()))
        : QString();
    // Entered only once the status is known, so a spelling that could not be examined does not
    // shut out another one that can.
    if (batch.deduplicate)
        batch.names.insert(name.toString());
    if (!S_ISDIR(own.st_mode))
        noteIfStaleTemporary(name, path, own);
    // What is neither link nor folder is listed as a file, pipes and sockets included. Folder
    // exclusion is tested before `addFolder`, which does not test it itself.
    if (S_ISLNK(own.st_mode))
        addLink(batch, listing.folder.get(), storedName, path, diskPath, own);
    else if (!S_ISDIR(own.st_mode))
        addFile(batch, path, diskPath, own, false);
    else if (!request_.filter.isDirectoryExcluded(path))
        addFolder(batch, task.path + '/' + storedName, path, diskPath, own, {own.st_dev, own.st_ino}, false);
}

void LocalScan::addLink(FolderBatch& batch, int folder, const char* storedName, const QString& path,
                        const QString& diskPath, const struct stat& own) {
    switch (request_.symlinkMode) {
    case SymlinkMode::skip:
        return;
    case SymlinkMode::follow: {
        struct stat target {};
        // Flag 0 follows the link. One that leads nowhere is still listed, as a file with the
        // link's own size and date.
        const bool resolves = fstatat(folder, storedName, &target, 0) == 0;
        if (!resolves || !S_ISDIR(target.st_mode))
            return addFile(batch, path, diskPath, resolves ? target : own, true);
        if (request_.filter.isDirectoryExcluded(path))
            return;
        // Folders are opened without following links, so the walk needs the resolved path; the
        // entries below keep the path through the link.
        char* real = realpath((batch.task.path + '/' + storedName).constData(), nullptr);
        if (!real)
            return recordIncomplete(path);
        QByteArray walkPath(real);
        free(real);
        // The entry takes its values from the link, but the identity is the target's, which is
        // what reveals a folder already seen.
        return addFolder(batch, std::move(walkPath), path, diskPath, own, {target.st_dev, target.st_ino}, true);
    }
    case SymlinkMode::asLink: {
        if (request_.filter.isFileExcluded(path))
            return;
        // The size of a link is the length of its target, which tells the reader how much to
        // expect.
        const std::optional<QByteArray> target = localfiles::readLinkTarget(folder, storedName, qsizetype(own.st_size));
        if (!target)
            return recordIncomplete(path);
        FileEntry link = entry(path, 0, own, false, true);
        link.symlinkTarget = decodeFileName(*target);
        return append(batch, std::move(link), diskPath);
    }
    }
}

void LocalScan::addFolder(FolderBatch& batch, QByteArray walkPath, const QString& path, const QString& diskPath,
                          const struct stat& own, FolderIdentity identity, bool isLink) {
    // Real folders are entered in the set as well, so that a later link to one is skipped. A real
    // folder is itself walked even if a link got there first. Other modes do not walk links and
    // need no such record.
    if (follows_) {
        std::lock_guard lock(mutex_);
        // Links in follow mode can lead back into folders already walked: each real folder
        // is walked through at most one link.
        if (!seenRealFolders_.insert(identity).second && isLink) {
            result_.skippedLinks.insert(path);
            return;
        }
    }
    const FilterEngine::ScanFilter& filter = request_.filter;
    // Once a folder matches an include rule, everything below it inherits that through the task.
    const bool childInside = batch.task.insideInclude || filter.directoryMatchesInclude(path);
    if (!filter.mayContainIncludes(path, childInside))
        return;
    append(batch, entry(path, 0, own, true, isLink), diskPath);
    batch.subfolders.push_back({std::move(walkPath), path, diskPath, childInside});
}

// The values are those of the target when a link was followed. The include state is that of the
// containing folder.
void LocalScan::addFile(FolderBatch& batch, const QString& path, const QString& diskPath, const struct stat& values,
                        bool isLink) {
    const FilterEngine::ScanFilter& filter = request_.filter;
    if (filter.isOutsideIncludes(path, batch.task.insideInclude) || filter.isFileExcluded(path))
        return;
    append(batch, entry(path, qint64(values.st_size), values, false, isLink), diskPath);
}

void LocalScan::append(FolderBatch& batch, FileEntry entry, const QString& diskPath) {
    // An empty disk path means that the stored spelling equals the relative path, so nothing is
    // recorded.
    if (!diskPath.isEmpty()) {
        entry.diskPath = diskPath;
        batch.diskPaths.emplace_back(entry.relativePath, diskPath);
    }
    batch.entries.push_back(std::move(entry));
}

void LocalScan::merge(FolderBatch& batch) {
    // Counted before the lock is taken, to hold it briefly, and before the entries are moved out
    // below.
    const qint64 folders = std::count_if(batch.entries.begin(), batch.entries.end(),
                                         [](const FileEntry& entry) { return entry.isDirectory; });
    const qint64 files = qint64(batch.entries.size()) - folders;
    // A copy, so that the callback runs outside the lock. It may be called by several workers at
    // once and has to allow for that. A batch of 20 raising the total from 990 to 1010 is
    // reported, as the remainder 10 is below 20; the next 20 give remainder 30 and are not.
    ScanCount total;
    {
        std::lock_guard lock(mutex_);
        mergedBatches_.push_back(std::move(batch.entries));
        for (auto& [path, diskPath] : batch.diskPaths)
            result_.diskPaths.insert(path, diskPath);
        count_ += ScanCount{files, folders};
        total = count_;
    }
    // Reported roughly each time the running total passes a multiple of 500.
    if (request_.progress && (total.files + total.folders) % 500 < files + folders)
        request_.progress(total);
}

// Must run after the workers have finished, as it takes no lock. Summing the sizes first lets the
// result be allocated once.
void LocalScan::joinBatches() {
    size_t total = 0;
    for (const FileListing& batch : mergedBatches_)
        total += batch.size();
    result_.entries.reserve(total);
    for (FileListing& batch : mergedBatches_) {
        std::move(batch.begin(), batch.end(), std::back_inserter(result_.entries));
        // A batch whose entries were moved still owns its memory; the swap frees it at once, so
        // the two copies of the listing do not stand side by side until the end.
        FileListing().swap(batch);
    }
    mergedBatches_.clear();
}

void LocalScan::recordIncomplete(const QString& path) {
    std::lock_guard lock(mutex_);
    result_.incomplete.insert(path);
}

void LocalScan::noteIfStaleTemporary(QStringView name, const QString& path, const struct stat& own) {
    // The name is checked first: most names are not ours, and a date costs more than a glance.
    if (!isTemporaryName(name) || !isStaleTemporary(name, localfiles::modificationDate(own), startedAt_))
        return;
    // Locked only for an actual find, as this is called for each item that is not a folder.
    std::lock_guard lock(mutex_);
    result_.staleTemporaries.insert(path);
}

} // namespace

// Blocks until the walk has ended. A stop request does not throw here; the result then holds the
// folders merged so far.
LocalScanResult runLocalScan(const LocalScanRequest& request, std::stop_token stop) {
    return LocalScan(request, std::move(stop)).run();
}

} // namespace ordel
