// Remote bookkeeping of AppState: rclone remotes and SFTP passwords. Keychain reads and writes
// and the removal of two-way memories run on background threads; the configuration changes on
// the UI thread.

#include "app/AppState.h"

#include "app/UiLifeline.h"
#include "compare/BaselineStore.h"
#include "model/Texts.h"
#include "platform/Keychain.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneRemoteParameters.h"
#include "sftp/KeychainPassword.h"

#include <QFile>
#include <QPointer>

namespace ordel {

namespace {

// An endpoint without an rclone remote gives an empty name, so callers can look the result up in a
// set of remote names without testing the optional first.
QString remoteNameOf(const Endpoint& endpoint) {
    return endpoint.rcloneRemote.value_or(QString());
}

/// The parameters of a remote, or none when they cannot be read or decoded.
std::optional<RcloneParameters> readParameters(const RcloneRemote& remote) {
    // A failure becomes an empty result because the callers treat it differently:
    // dependentRemoteNames falls back on the remote's type, while rcloneRemoteUsers leaves that
    // remote out.
    try {
        return loadRemoteParameters(remote);
    } catch (const Error&) {
        return std::nullopt;
    }
}

/// Forgets the two-way memory of every pair with a side on one of the remotes, so that its next
/// two-way comparison starts afresh instead of reading what another remote held.
void forgetMemoriesOfPairsOn(const QSet<QString>& names, const QList<SyncJob>& jobs) {
    // Works on the names and jobs it is given and touches no AppState member, so it can run on a
    // background thread. One matching side is enough, and a pair without a stored memory passes
    // quietly.
    for (const SyncJob& job : jobs)
        for (const FolderPair& pair : job.pairs)
            if (names.contains(remoteNameOf(pair.source)) || names.contains(remoteNameOf(pair.target)))
                QFile::remove(BaselineStore::baselinePath(pair.id));
}

/// Calls `done` when its context still exists (or when none was given).
OperationDone guarded(QObject* context, OperationDone done) {
    // The pointer turns null once the context is destroyed, but it is also null when no context
    // was given. The separate flag tells the two apart: without it, a caller that passes no
    // context would never hear back.
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    return [guard, hasContext, done = std::move(done)](const std::optional<QString>& error) {
        if (done && (!hasContext || guard))
            done(error);
    };
}

/// Keychain items and two-way memories must not change while the stored configuration is
/// unknown: tells `finish` so, and answers true, while it cannot be changed.
bool refusedWhileProtected(const AppState& state, const OperationDone& finish) {
    if (state.canChangeConfig())
        return false;
    // This call happens before the public method returns, unlike the other outcomes, which arrive
    // after background work. Callers must be ready for their callback to run that early.
    finish(localized("config.protected"));
    return true;
}

} // namespace

// Types whose remotes are built on other remotes. dependentRemoteNames consults the set when a
// remote's parameters cannot be read.
const QSet<QString>& AppState::wrappingRemoteTypes() {
    static const QSet<QString> types{QStringLiteral("crypt"),    QStringLiteral("alias"), QStringLiteral("chunker"),
                                     QStringLiteral("compress"), QStringLiteral("hasher"), QStringLiteral("cache"),
                                     QStringLiteral("union"),    QStringLiteral("combine")};
    return types;
}

QSet<QString> AppState::dependentRemoteNames(const QString& name, const std::vector<RcloneRemote>& remotes) {
    // The result starts with the name itself and grows until a pass adds nothing, because a remote
    // may be listed before the one it wraps. With c on b, b on a, and the order c, b, a: the first
    // pass for a skips c and adds b, the second adds c, the third changes nothing and ends the
    // loop. Names are never taken out, so the loop ends even when remotes refer to each other in a
    // circle.
    QSet<QString> result{name};
    bool changed = true;
    while (changed) {
        changed = false;
        for (const RcloneRemote& remote : remotes) {
            if (result.contains(remote.name))
                continue;
            // Read again on each pass for every remote not yet in the result, which can mean many
            // slow reads. The callers here therefore run this method in the background.
            const std::optional<RcloneParameters> parameters = readParameters(remote);
            // An unreadable wrapping remote may wrap anything: counted as dependent.
            const bool depends = parameters ? referencedRemotes(*parameters).intersects(result)
                                            : wrappingRemoteTypes().contains(remote.type);
            if (depends) {
                result.insert(remote.name);
                changed = true;
            }
        }
    }
    return result;
}

// Lists direct users, not chains: with c on b and b on a, asking for a gives b but not c. Job
// display names come first, then remote names.
QStringList AppState::rcloneRemoteUsers(const QString& name, const QList<SyncJob>& jobs,
                                        const std::vector<RcloneRemote>& remotes) {
    QStringList users;
    for (const SyncJob& job : jobs) {
        for (const FolderPair& pair : job.pairs) {
            if (pair.source.rcloneRemote == name || pair.target.rcloneRemote == name) {
                users.append(job.displayName());
                // A job with several pairs on the remote is listed once.
                break;
            }
        }
    }
    for (const RcloneRemote& remote : remotes) {
        if (remote.name == name)
            continue;
        const std::optional<RcloneParameters> parameters = readParameters(remote);
        // A remote whose parameters cannot be read is not listed here, whatever its type.
        if (parameters && referencedRemotes(*parameters).contains(name))
            users.append(remote.name);
    }
    return users;
}

// The jobs and remotes are copied before the background work starts, so it never reads the live
// configuration. The context must not be null: a null one looks the same as a destroyed one, and
// the callback is then not called.
void AppState::rcloneRemoteUsers(const QString& name, QObject* context, std::function<void(QStringList)> done) const {
    QPointer<QObject> guard(context);
    runInBackground(
        lifeline_, [name, jobs = config_.jobs, remotes = config_.rcloneRemotes] { return rcloneRemoteUsers(name, jobs, remotes); },
        [guard, done](AppState&, QStringList users) {
            if (guard)
                done(users);
        });
}

// Compares just the names written in the job's pairs, so the caller must pass a set that already
// includes the dependent remotes.
bool AppState::isJobBusyWithRemotes(const SyncJob& job, const QSet<QString>& remoteNames) const {
    if (!isBusy(job.id))
        return false;
    for (const FolderPair& pair : job.pairs)
        if (remoteNames.contains(remoteNameOf(pair.source)) || remoteNames.contains(remoteNameOf(pair.target)))
            return true;
    return false;
}

// Runs in steps that alternate between background and UI thread: collect the names that reach the
// remote, refuse if a busy job uses one, store the parameters, update the configuration, then
// forget the affected memories. A remote with an unknown id is new and skips the busy check and
// the last step.
void AppState::saveRcloneRemote(const RcloneRemote& remote, const RcloneParameters& parameters, QObject* context,
                                OperationDone done) {
    OperationDone finish = guarded(context, std::move(done));
    if (refusedWhileProtected(*this, finish))
        return;
    // Set whenever the id is already stored, even if the name stays the same, so it also tells an
    // edit from a new remote.
    std::optional<QString> oldName;
    for (const RcloneRemote& stored : config_.rcloneRemotes)
        if (stored.id == remote.id)
            oldName = stored.name;
    const std::vector<RcloneRemote> remotes = config_.rcloneRemotes;

    // A renamed remote is reached under both names: the jobs on the old one and the jobs on a
    // remote that already bears the new one.
    auto reachingNames = [remote, oldName](const std::vector<RcloneRemote>& list) {
        QSet<QString> names = dependentRemoteNames(remote.name, list);
        if (oldName)
            names.unite(dependentRemoteNames(*oldName, list));
        return names;
    };

    runInBackground(
        lifeline_, [oldName, remotes, reachingNames] { return oldName ? reachingNames(remotes) : QSet<QString>(); },
        [remote, parameters, oldName, reachingNames, finish](AppState& state, QSet<QString> names) {
            if (oldName) {
                // Checked after the background read and against the current jobs, so a run started
                // in the meantime still blocks the save. Nothing has been written at this point.
                for (const SyncJob& job : std::as_const(state.config_.jobs)) {
                    if (state.isJobBusyWithRemotes(job, names)) {
                        finish(RcloneError(localized("rclone.editor.busy"), 500).message);
                        return;
                    }
                }
            }
            runInBackground(
                state.lifeline_,
                [remote, parameters]() -> std::optional<QString> {
                    try {
                        saveRemoteParameters(parameters, remote);
                        return std::nullopt;
                    } catch (const Error& failure) {
                        return failure.description();
                    }
                },
                [remote, oldName, reachingNames, finish](AppState& state, std::optional<QString> failed) {
                    // The parameters are stored before the configuration changes, so a failed
                    // write leaves the list of remotes as it was.
                    if (failed) {
                        finish(failed);
                        return;
                    }
                    auto& list = state.config_.rcloneRemotes;
                    // Searched again by id, since the list may have changed while the parameters
                    // were being written.
                    const auto stored = std::find_if(list.begin(), list.end(),
                                                     [&](const RcloneRemote& r) { return r.id == remote.id; });
                    if (stored != list.end())
                        *stored = remote;
                    else
                        list.push_back(remote);
                    emit state.configChanged();
                    state.saveConfig();
                    if (!oldName) {
                        finish(std::nullopt);
                        return;
                    }
                    runInBackground(
                        state.lifeline_,
                        [reachingNames, remotes = list, jobs = state.config_.jobs] {
                            // The names are worked out anew from the updated list and the
                            // parameters just stored, so a remote that now wraps something else is
                            // judged by its new target. The caller hears of success after this
                            // step.
                            forgetMemoriesOfPairsOn(reachingNames(remotes), jobs);
                            return true;
                        },
                        [finish](AppState&, bool) { finish(std::nullopt); });
                });
        });
}

// The Keychain item and the memories go first, in the background, and the configuration entry
// last. Remotes that wrap the deleted one stay in the list; the pairs on them lose their memories
// too.
void AppState::deleteRcloneRemote(const RcloneRemote& remote, QObject* context, OperationDone done) {
    OperationDone finish = guarded(context, std::move(done));
    if (refusedWhileProtected(*this, finish))
        return;
    runInBackground(
        lifeline_,
        [remote, remotes = config_.rcloneRemotes, jobs = config_.jobs] {
            // The dependents are read while the remote's own item still exists.
            const QSet<QString> names = dependentRemoteNames(remote.name, remotes);
            deleteKeychainItem(remoteKeychainQuery(remote));
            forgetMemoriesOfPairsOn(names, jobs);
            return true;
        },
        [remote, finish](AppState& state, bool) {
            auto& list = state.config_.rcloneRemotes;
            // Matches by id, and does nothing if the entry has gone in the meantime.
            list.erase(std::remove_if(list.begin(), list.end(), [&](const RcloneRemote& r) { return r.id == remote.id; }),
                       list.end());
            emit state.configChanged();
            state.saveConfig();
            finish(std::nullopt);
        });
}

// Changes the Keychain item for this host, port and user, and leaves the configuration alone.
void AppState::saveSftpPassword(const SftpIdentity& identity, const QString& password, QObject* context,
                                OperationDone done) {
    OperationDone finish = guarded(context, std::move(done));
    if (refusedWhileProtected(*this, finish))
        return;
    runInBackground(
        lifeline_,
        [identity, password]() -> std::optional<QString> {
            // An empty result means success; a failure travels back as text, so the callback can
            // hand either on unchanged.
            try {
                saveKeychainItem(sftpPasswordKeychainQuery(identity.host, int(identity.port), identity.user),
                                 password.toUtf8());
                return std::nullopt;
            } catch (const Error& error) {
                return localized("endpoint.password.saveFailed %@", {error.description()});
            }
        },
        [finish](AppState&, std::optional<QString> failed) { finish(failed); });
}

} // namespace ordel
