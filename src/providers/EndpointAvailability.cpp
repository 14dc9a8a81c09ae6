/*
 * Decides whether the local sides of folder pairs are really there, and asks for absent shares to
 * be mounted. A side passes two gates in checkEndpointAvailability: its volume folder must have a
 * volume mounted, and the mount at its path must come from the recorded server and share. The
 * message list is built from that check, and mountMissingShares polls the same check, so its wait
 * ends early exactly when no waited side would give an error any more.
 */
#include "providers/EndpointAvailability.h"

#include "model/PathText.h"
#include "model/Texts.h"
#include "providers/MountOrigins.h"
#include "providers/TolvarenShares.h"

#include <QFile>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace ordel {

namespace {

// stat follows links, so a linked path gives the device of its target. Any failure gives none.
std::optional<dev_t> deviceOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status.st_dev;
}

bool sameShare(const MountOrigin& current, const MountOrigin& recorded) {
    return bareServerName(current.server).toLower() == bareServerName(recorded.server).toLower()
        && current.share.compare(recorded.share, Qt::CaseInsensitive) == 0;
}

/// Sleeps up to `duration`, waking early when `stop` is requested.
void pause(std::chrono::milliseconds duration, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up cannot end the wait; only the time running
    // out or a stop request does.
    woken.wait_for(lock, stop, duration, [] { return false; });
}

// Points into the caller's pair list, which must outlive the wait.
struct WaitedSide {
    const Endpoint* endpoint;
    QString displayName;
};

} // namespace

bool isVolumeMounted(const QString& path, const QString& volumeRoot) {
    const std::optional<dev_t> volume = deviceOf(path);
    const std::optional<dev_t> root = deviceOf(volumeRoot);
    // A path that cannot be read counts as not mounted. So does an empty folder left behind under
    // the root, since it shares the root's device.
    return volume && root && *volume != *root;
}

namespace {

/// The deepest fstab mount point below "/mnt" holding `path`, when nothing is mounted there.
std::optional<QString> missingFstabMount(const QString& path, const QString& fstabPath) {
    QString deepest;
    for (const QString& mountPoint : fstabMountPoints(fstabPath)) {
        // Without this, "/mnt/nas/" in the fstab would not match the path "/mnt/nas".
        const QString folder = mountPoint.size() > 1 && mountPoint.endsWith(u'/') ? mountPoint.chopped(1) : mountPoint;
        // The added slash keeps "/mnt/nas" from claiming "/mnt/nas2/a". With "/mnt/nas" and
        // "/mnt/nas/photos" both listed, a path below the latter picks the latter.
        if (folder.startsWith(u"/mnt/") && (path == folder || path.startsWith(folder + u'/')) && folder.size() > deepest.size())
            deepest = folder;
    }
    if (deepest.isEmpty())
        return std::nullopt;
    // Compared with its direct parent, not "/mnt": if only "/mnt/nas" is mounted,
    // "/mnt/nas/photos" shares its device and is rightly reported missing.
    const QString parent = deepest.left(deepest.lastIndexOf(u'/'));
    return isVolumeMounted(deepest, parent) ? std::nullopt : std::optional(deepest);
}

} // namespace

std::optional<QString> missingVolumePath(const Endpoint& endpoint, const QString& fstabPath) {
    const QString path = endpoint.localPath();
    for (const QString& root : volumeRoots()) {
        if (!path.startsWith(root + u'/'))
            continue;
        if (root == u"/mnt")
            return missingFstabMount(path, fstabPath);
        // For the root "/run/media/user", the path "/run/media/user/USB/docs" gives "USB".
        const QString name = path.mid(root.size() + 1).section(u'/', 0, 0);
        if (name.isEmpty())
            return std::nullopt;
        const QString volume = root + u'/' + name;
        return isVolumeMounted(volume, root) ? std::nullopt : std::optional(volume);
    }
    return std::nullopt;
}

std::optional<QString> checkEndpointAvailability(const Endpoint& endpoint, const QString& mountTable) {
    if (endpoint.type == EndpointType::sftp || endpoint.type == EndpointType::rclone)
        return std::nullopt;
    // Comes before the origin check because it also covers sides without a recorded origin, such
    // as a USB disk.
    if (const std::optional<QString> volume = missingVolumePath(endpoint))
        return localized("error.volume.missing %@", {*volume});
    const std::optional<MountOrigin> recorded = endpoint.validMountOrigin();
    if (!recorded)
        return std::nullopt;
    const QString localPath = endpoint.localPath();
    const std::optional<MountOrigin> current = mountOriginForPath(localPath, mountTable);
    if (!current)
        return localized("error.mount.missing %@ %@", {localPath, serverDisplayName(*recorded)});
    if (sameShare(*current, *recorded))
        return std::nullopt;
    // The share found comes before the share expected; the localised text relies on this order.
    return localized("error.mount.other %@ %@ %@",
                     {localPath, serverDisplayName(*current), serverDisplayName(*recorded)});
}

QStringList endpointAvailabilityErrors(const QList<FolderPair>& pairs, const QString& mountTable) {
    QStringList messages;
    for (const FolderPair& pair : pairs) {
        for (const Endpoint* endpoint : {&pair.source, &pair.target}) {
            const std::optional<QString> message = checkEndpointAvailability(*endpoint, mountTable);
            if (message && !messages.contains(*message))
                messages.append(*message);
        }
    }
    return messages;
}

QStringList mountMissingShares(const QList<FolderPair>& pairs, double timeout, std::stop_token stop,
                               const MountRequest& request, const QString& mountTable) {
    // The conditional yields a temporary in both cases; binding it to a const reference keeps it
    // alive to the end of the function.
    const MountRequest& requestMount = request ? request : MountRequest(TolvarenShares::requestMount);
    QSet<QString> requested;
    QList<WaitedSide> waited;
    for (const FolderPair& pair : pairs) {
        for (const Endpoint* endpoint : {&pair.source, &pair.target}) {
            const std::optional<MountOrigin> recorded = endpoint->validMountOrigin();
            if (endpoint->type != EndpointType::local || !recorded)
                continue;
            const QString path = expandingTildeInPath(endpoint->path);
            if (mountOriginForPath(path, mountTable))
                continue;  // some share is mounted there: the availability check judges it
            const auto sibling = TolvarenShares::originOfMount(recorded->server, recorded->share, path);
            if (!sibling)
                continue;
            const QString key = sibling->first + u'/' + sibling->second;
            // Two sides on one share cause one request, yet both are waited for.
            if (!requested.contains(key)) {
                requested.insert(key);
                requestMount(sibling->first, sibling->second);
            }
            waited.append({endpoint, serverDisplayName(*recorded)});
        }
    }
    if (waited.isEmpty())
        return {};
    // A steady clock keeps the wait unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    const auto anyMissing = [&] {
        return std::any_of(waited.begin(), waited.end(), [&](const WaitedSide& side) {
            return checkEndpointAvailability(*side.endpoint, mountTable).has_value();
        });
    };
    // Every round checks all sides afresh. The deadline is tested only between pauses, so a
    // timeout of 1.2 s ends after about 1.5 s.
    while (std::chrono::steady_clock::now() < deadline && anyMissing()) {
        pause(std::chrono::milliseconds(500), stop);
        if (stop.stop_requested())
            break;
    }
    // The names include shares that never appeared, so the result does not prove that a side is
    // available.
    QStringList names;
    for (const WaitedSide& side : waited)
        names.append(side.displayName);
    names.removeDuplicates();
    names.sort();
    return names;
}

} // namespace ordel
