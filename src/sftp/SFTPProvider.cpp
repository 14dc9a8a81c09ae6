/*
 * Holds a logged-in primary session to an SFTP server, lends sessions to parallel transfers and
 * lists remote trees. `connect` has to come first, because the work goes through the primary
 * session and its resolved base path. `prepareTransfers` then starts a pool with that session and
 * lets a background thread add more. A scan first tries a remote find and falls back to a walk
 * over SFTP with its own short-lived connections. One mutex guards the sessions, the pool and the
 * base path, while logins run outside it. Disconnecting stops the background thread before it
 * closes the sessions.
 */
#include "sftp/SFTPProvider.h"

#include "model/Cancellation.h"
#include "model/LogService.h"
#include "platform/FileNameCodec.h"
#include "providers/PathRules.h"
#include "sftp/FindScan.h"
#include "sftp/KeychainPassword.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SSHAgentKeys.h"
#include "sftp/SSHKeyParser.h"
#include "sftp/SftpWalk.h"
#include "sftp/SshConnect.h"
#include "sftp/SshErrors.h"

#include <algorithm>
#include <future>

namespace ordel {

namespace {

const QString logCategory = QStringLiteral("SFTPProvider");

void log(const QString& message, LogLevel level = LogLevel::info) { LogService::log(message, level, logCategory); }

/// Closes the sessions at the same time: each close waits a moment for a server gone silent.
void closeTogether(std::vector<std::shared_ptr<SftpSession>> sessions) {
    // The threads are joined when this vector is destroyed, so the function returns only after the
    // closes have ended, in about the time of the slowest one.
    std::vector<std::jthread> closing;
    for (std::shared_ptr<SftpSession>& session : sessions)
        closing.emplace_back([session = std::move(session)] { session->close(); });
}

/// Our temporary files in a listing that a run which died left behind.
PathSet staleTemporariesOf(const FileListing& entries, const QDateTime& scanStart) {
    PathSet stale;
    for (const FileEntry& entry : entries)
        if (!entry.isDirectory && isStaleTemporary(entry.name(), entry.modificationDate, scanStart))
            stale.insert(entry.relativePath);
    return stale;
}

} // namespace

// Opens nothing yet. A scan concurrency of 0 or less becomes 1, which means the primary session
// alone.
SFTPProvider::SFTPProvider(const Endpoint& endpoint, SymlinkMode symlinkMode, int scanConcurrency)
    : host_(endpoint.sftpHost.value_or(QString())), port_(int(endpoint.effectiveSftpPort())),
      username_(endpoint.sftpUsername.value_or(QString())), auth_(endpoint.sftpAuthMethod.value_or(SFTPAuth())),
      basePath_(endpoint.path), symlinkMode_(symlinkMode),
      scanConcurrency_(std::clamp(scanConcurrency, 1, maxScanConnections)) {}

SFTPProvider::~SFTPProvider() { disconnect(); }

// The agent can offer several methods, which are tried in turn; the other two settings give
// exactly one.
std::vector<SshAuthMethod> SFTPProvider::authMethods(const SFTPAuth& auth, const QString& username,
                                                     const QString& host, int port) {
    switch (auth.method) {
    case SFTPAuth::Method::agent:
        return agentAuthMethods(username);
    case SFTPAuth::Method::keychain:
        return {keychainPasswordAuthMethod(username, host, port)};
    case SFTPAuth::Method::keyFile:
        return {keyFileAuthMethod(auth.path, username)};
    }
    return {};
}

void SFTPProvider::connect(std::stop_token stop) {
    // A connection that is replaced is closed, never left open behind the new one.
    disconnect();
    SshConnection connection = connectWithMethods(host_, port_, authMethods(auth_, username_, host_, port_), stop);
    // SFTP start and path lookup run on the local connection, before anything is published. If one
    // throws, the provider stays disconnected instead of half set up.
    connection.openSftp(stop);
    const QString resolved = resolveBasePath(connection, basePath_);
    auto session = std::make_shared<SftpSession>(std::move(connection));
    {
        // Set under one lock, so other threads see the session together with its own base path.
        // The two resets drop what was held for the previous connection.
        std::lock_guard lock(mutex_);
        primary_ = std::move(session);
        resolvedBasePath_ = resolved;
        runStop_ = stop;
        shellReplaces_.reset();
        newFilePlacement_.reset();
    }
    log(QStringLiteral("SFTP connected to %1@%2:%3, base: %4").arg(username_, host_).arg(port_).arg(resolved));
}

void SFTPProvider::disconnect() {
    // Must run before the mutex is taken: it joins a thread that needs the same mutex. The primary
    // session is not among the returned extras although the pool lends it, so it is closed once.
    std::vector<std::shared_ptr<SftpSession>> sessions = takeCopyPool();
    {
        std::lock_guard lock(mutex_);
        // Moving the pointer out leaves it empty, so a repeated disconnect, as from the
        // destructor, finds nothing to close.
        if (primary_)
            sessions.push_back(std::move(primary_));
        resolvedBasePath_.reset();
    }
    closeTogether(std::move(sessions));
}

std::stop_token SFTPProvider::runStop() const {
    std::lock_guard lock(mutex_);
    return runStop_;
}

std::shared_ptr<SftpSession> SFTPProvider::primary() const {
    std::lock_guard lock(mutex_);
    if (!primary_)
        throw SFTPProviderError::notConnected();
    // The caller gets shared ownership, so the object outlives a disconnect on another thread,
    // even though the session may be closed by then.
    return primary_;
}

std::shared_ptr<SFTPConnectionPool> SFTPProvider::copyPool() const {
    std::lock_guard lock(mutex_);
    return copyPool_;
}

std::optional<QString> SFTPProvider::resolvedBasePath() const {
    std::lock_guard lock(mutex_);
    return resolvedBasePath_;
}

int SFTPProvider::transferSessionCount() const {
    // Waits for the growth to end, so the count is final. One is added for the primary session,
    // which the extras do not include; without a pool the answer is 0.
    waitForCopyPool({});
    std::lock_guard lock(mutex_);
    return copyPool_ ? int(copyPoolExtras_.size()) + 1 : 0;
}

std::shared_ptr<SftpSession> SFTPProvider::openExtraConnection(const std::stop_token& stop) const {
    std::vector<SshAuthMethod> methods;
    try {
        // The credentials are gathered anew for each connection and may have become unavailable.
        // An extra connection is optional, so that gives null, not an error.
        methods = authMethods(auth_, username_, host_, port_);
    } catch (const std::exception&) {
        return nullptr;
    }
    for (const SshAuthMethod& method : methods) {
        try {
            // A closing pool stops the logins under way instead of waiting for a silent server.
            SshConnection connection = connectSSH(host_, port_, method, stop);
            connection.openSftp(stop);
            return std::make_shared<SftpSession>(std::move(connection));
        } catch (const CancellationError&) {
            return nullptr;
        } catch (const std::exception& error) {
            // Another login method would meet the same host key, so trying on is pointless. Other
            // errors move on to the next method with a new connection.
            if (isHostKeyError(error))
                return nullptr;
        }
    }
    return nullptr;
}

void SFTPProvider::growCopyPool(const std::shared_ptr<SFTPConnectionPool>& pool, int wanted, std::stop_token stop) {
    // A few at a time: each login costs several round trips, but a server limits the
    // connections still logging in (sshd: 10 by default) and must not refuse ones that would
    // have got through one after another. A wave with a refusal is the last.
    int opened = 0;
    bool refused = false;
    while (opened < wanted && !refused && !stop.stop_requested()) {
        std::vector<std::future<std::shared_ptr<SftpSession>>> attempts;
        // The last wave is cut to what is left: with 7 wanted and waves of 3, the logins go 3, 3
        // and 1.
        for (int i = 0; i < std::min(wanted - opened, connectionsOpenedAtOnce); ++i)
            attempts.push_back(std::async(std::launch::async, [this, stop] { return openExtraConnection(stop); }));
        // The whole wave is collected even after a refusal, so logins that did succeed still join
        // the pool.
        for (auto& attempt : attempts) {
            const std::shared_ptr<SftpSession> session = attempt.get();
            if (!session) {
                refused = true; // the server takes no more sessions: a smaller pool is no failure
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                // A login can finish after its pool was given up. The check and the registration
                // share one lock, so such a session is closed here and never joins a later pool.
                if (stop.stop_requested() || copyPool_ != pool) {
                    session->close();
                    continue;
                }
                // Registered before it is lent out, so teardown can find and close it even while a
                // transfer holds it.
                copyPoolExtras_.push_back(session);
            }
            ++opened;
            pool->release(session); // to a waiting transfer, or idle
        }
    }
    {
        // Cleared under the mutex, or a waiter could test the flag, miss the notification and
        // sleep on. This is reached after a stop or a refusal too.
        std::lock_guard lock(mutex_);
        copyPoolGrowing_ = false;
    }
    copyPoolGrown_.notify_all();
    log(QStringLiteral("SFTP copy pool: %1 connection(s) for transfers").arg(opened + 1));
}

void SFTPProvider::prepareTransfers(int count) {
    std::lock_guard lock(mutex_);
    // The first call fixes the size; later calls do nothing while that pool exists. A single
    // transfer needs no pool.
    if (count <= 1 || copyPool_ || !primary_)
        return;
    // The transfers start on the primary session at once; the others join as they log in,
    // which would otherwise hold back the first file of a run by a few hundred milliseconds.
    copyPool_ = std::make_shared<SFTPConnectionPool>(std::vector{primary_});
    // Set before the thread starts, so nobody can find the pool growing with the flag still off.
    copyPoolGrowing_ = true;
    // One less than the capped count, since the primary session fills one place: a count of 4
    // opens 3 more.
    copyPoolOpener_ = std::jthread([this, pool = copyPool_, wanted = std::min(count, maxTransferSessions) - 1](
                                       std::stop_token stop) { growCopyPool(pool, wanted, stop); });
}

void SFTPProvider::waitForCopyPool(std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    // A stop request ends the wait early, so the pool may still be growing on return.
    copyPoolGrown_.wait(lock, stop, [&] { return !copyPoolGrowing_; });
}

std::vector<std::shared_ptr<SftpSession>> SFTPProvider::takeCopyPool() {
    std::jthread opener;
    {
        std::lock_guard lock(mutex_);
        // Only moved out under the lock and joined after it is released, because the thread takes
        // this mutex to register its sessions. Once it has ended, the list of extras can no longer
        // grow.
        opener = std::move(copyPoolOpener_);
    }
    opener = {}; // stopped and joined: logins under way end first
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<SftpSession>> extras = std::move(copyPoolExtras_);
    copyPoolExtras_.clear();
    copyPool_.reset();
    return extras;
}

bool SFTPProvider::rootExists() {
    try {
        // A root that exists but is no folder also counts as missing.
        return primary()->stat(remotePath(QString())).fileType() == directoryType;
    } catch (const SFTPRequestError& error) {
        // Only this status means absent. Other failures are passed on, so that an unreadable root
        // is not mistaken for an empty one.
        if (error.status == sftpNoSuchFile)
            return false;
        throw;
    }
}

QByteArray SFTPProvider::remotePath(const QString& relativePath) const {
    const std::optional<QString> base = resolvedBasePath();
    if (!base)
        return encodeFileName(relativePath);
    // These spellings mean the base folder itself, which is returned without a trailing separator
    // or dot.
    if (relativePath.isEmpty() || relativePath == u'/' || relativePath == u'.')
        return encodeFileName(*base);
    return encodeFileName(*base + u'/' + diskRelativePath(relativePath));
}

PathMap<QString> SFTPProvider::diskPathsOf(const FileListing& entries) {
    PathMap<QString> map;
    for (const FileEntry& entry : entries)
        if (entry.diskPath)
            map.insert(entry.relativePath, *entry.diskPath);
    return map;
}

void SFTPProvider::moveToTrash(const QString&) {
    throw SFTPProviderError::unsupportedOperation(QStringLiteral("SFTP does not support moving to trash"));
}

// --- scan

FileListing SFTPProvider::scan(const QString& relativePath, std::stop_token stop) {
    const std::shared_ptr<SftpSession> session = primary();
    const QByteArray remote = remotePath(relativePath);
    const ScanSettings settings = beginScan();
    // A missing root gives an empty listing. A missing subfolder is not tested here and is left to
    // the scan.
    if (relativePath.isEmpty() && !rootExists())
        return {};
    return findOrWalk(remote, session, settings, stop);
}

FileListing SFTPProvider::findOrWalk(const QByteArray& remote, const std::shared_ptr<SftpSession>& session,
                                     const ScanSettings& settings, std::stop_token stop) {
    const ScanProgressHandler& progress = settings.progress;
    const FilterEngine::ScanFilter filter = settings.filter();
    const QDateTime scanStart = QDateTime::currentDateTimeUtc();
    ScanResult result;
    try {
        result = findScan(*session, remote, symlinkMode_, filter, progress, stop);
        log(QStringLiteral("SSH find scan completed: %1 entries").arg(result.entries.size()));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        // A stop may surface as an ordinary read or connection error, so the token is checked
        // before a cancelled scan starts over as a walk.
        throwIfCancelled(stop);
        log(QStringLiteral("SSH find scan failed, falling back to SFTP: ") + QString::fromUtf8(error.what()));
        result = walkScan(remote, session, filter, progress, stop);
    }
    // Recorded only once one of the two scans has succeeded, and before the return moves the
    // entries away.
    recordDiskPaths(diskPathsOf(result.entries));
    recordScanResult(std::move(result.incompletePaths));
    recordStaleTemporaries(staleTemporariesOf(result.entries, scanStart));
    return std::move(result.entries);
}

ScanResult SFTPProvider::walkScan(const QByteArray& remote, const std::shared_ptr<SftpSession>& session,
                                  const FilterEngine::ScanFilter& filter, const ScanProgressHandler& progress,
                                  std::stop_token stop) {
    // The scan pool lives for this walk only and is closed on every way out.
    std::vector<std::shared_ptr<SftpSession>> sessions{session};
    // Starts at the second element, because the first session belongs to the caller and must stay
    // open.
    const auto closeExtras = qScopeGuard([&] { closeTogether({sessions.begin() + 1, sessions.end()}); });
    // Counts from 1 for the session already there: a concurrency of 4 opens up to 3 extras, one
    // after another. The first failure ends the loop and the walk runs with what it has.
    for (int i = 1; i < scanConcurrency_; ++i) {
        std::shared_ptr<SftpSession> extra = openExtraConnection(stop);
        if (!extra) {
            log(QStringLiteral("SFTP scan pool: stopped at %1 extra (server limit reached)").arg(i));
            break;
        }
        sessions.push_back(std::move(extra));
    }
    log(QStringLiteral("SFTP scan pool: %1 connections total").arg(sessions.size()));
    SftpWalk walk(remote, filter, symlinkMode_, progress);
    // The callback lets the walk request a further connection while it runs; it gives null when
    // none can be opened.
    return walk.run(sessions, [this, stop] { return openExtraConnection(stop); }, stop);
}

} // namespace ordel
