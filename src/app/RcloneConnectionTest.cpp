/*
 * Tries out an rclone remote and reports the outcome as a value instead of an exception. Both
 * public tests go through `runTest` and differ in the two callbacks they pass: `lookup` supplies a
 * remote's parameters and `store` takes newly pinned host keys. For a remote still being edited
 * the callbacks work on a local copy, so its keys come back in the result; for configured remotes
 * they read and write the saved parameters.
 */
#include "app/RcloneConnectionTest.h"

#include "model/Cancellation.h"
#include "model/Error.h"
#include "model/Texts.h"
#include "rclone/RcloneHostKeys.h"
#include "rclone/RcloneProvider.h"
#include "rclone/RcloneRemoteParameters.h"
#include "sftp/HostKeyTrust.h"

#include <mutex>

namespace ordel {

namespace {

// Host-key errors keep their own text and are not searched for the login markers.
QString failureText(const std::exception& error) {
    if (dynamic_cast<const HostKeyError*>(&error))
        return errorText(error);
    return isAuthFailureMessage(error);
}

/// Pin, then resolve, connect and look at the root; one re-pin after a host-key error.
ConnectionTestOutcome runTest(const QString& name, const QString& path, const std::vector<RcloneRemote>& remotes,
                              const RcloneParameterSource& lookup, const RcloneHostKeys::Store& store,
                              const std::stop_token& stop) {
    // Resolves afresh on each call, because a re-pin may have changed the parameters behind
    // `lookup` since the first attempt.
    auto attempt = [&] {
        auto provider = RcloneProvider::withConnectionString(resolveRemoteUsing(name, path, remotes, lookup));
        provider->connect(stop);
        throwIfCancelled(stop);
        return provider->rootExists() ? ConnectionTestOutcome::success() : ConnectionTestOutcome::folderMissing();
    };
    try {
        RcloneHostKeys::pinMissingHostKeysUsing(name, remotes, lookup, store, stop);
        try {
            return attempt();
        } catch (const std::exception& first) {
            if (!RcloneHostKeys::isHostKeyError(first))
                throw;
            // Nothing was re-pinned, so a second attempt has no new keys to use; the first error
            // goes to the outer handler.
            if (!RcloneHostKeys::repinHostKeysUsing(name, remotes, lookup, store, stop))
                throw;
        }
        // A failure here is final, even if it is another host-key error.
        return attempt();
    } catch (const std::exception& error) {
        return ConnectionTestOutcome::failed(failureText(error));
    }
}

} // namespace

QString isAuthFailureMessage(const std::exception& error) {
    const QString description = errorText(error);
    for (const char* marker :
         {"unable to authenticate", "AccessDenied", "InvalidAccessKeyId", "SignatureDoesNotMatch", "401 Unauthorized"})
        if (description.contains(QLatin1String(marker)))
            return localized("sftp.test.auth");
    return description;
}

RcloneRemoteTestResult testRcloneRemote(const RcloneRemote& tested, const RcloneParameters& parameters,
                                        const std::vector<RcloneRemote>& configured, std::stop_token stop) {
    std::vector<RcloneRemote> remotes;
    for (const RcloneRemote& remote : configured)
        if (remote.id != tested.id)
            remotes.push_back(remote);
    // The edited remote replaces its configured entry by id, so a changed name does not leave the
    // old entry beside it.
    remotes.push_back(tested);

    // The host-key code may call these from its own threads.
    std::mutex mutex;
    std::optional<RcloneParameters> pinned;
    const RcloneParameterSource lookup = [&](const RcloneRemote& remote) {
        if (remote.id != tested.id)
            return loadRemoteParameters(remote);
        std::lock_guard lock(mutex);
        // Once keys are pinned, the stored set takes the place of the editor's parameters as a
        // whole.
        return pinned.value_or(parameters);
    };
    const RcloneHostKeys::Store store = [&](const RcloneRemote& remote, const RcloneParameters& stored) {
        if (remote.id != tested.id)
            return saveRemoteParameters(stored, remote);
        std::lock_guard lock(mutex);
        pinned = stored;
    };
    RcloneRemoteTestResult result{runTest(tested.name, {}, remotes, lookup, store, stop), std::nullopt};
    std::lock_guard lock(mutex);
    // Only the host keys are handed back; they are reported even when the test itself failed.
    if (pinned && pinned->contains(QStringLiteral("host_keys")))
        result.pinnedHostKeys = pinned->value(QStringLiteral("host_keys"));
    return result;
}

ConnectionTestOutcome testRcloneEndpoint(const QString& name, const QString& path,
                                         const std::vector<RcloneRemote>& remotes, std::stop_token stop) {
    const RcloneHostKeys::Store store = [](const RcloneRemote& remote, const RcloneParameters& parameters) {
        saveRemoteParameters(parameters, remote);
    };
    return runTest(name, path, remotes, &loadRemoteParameters, store, stop);
}

} // namespace ordel
