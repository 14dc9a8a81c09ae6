/*
 * Finds how many SFTP sessions a server accepts at once by opening them one after another and
 * holding each open until an attempt fails, the maximum is reached or a stop arrives. Within an
 * attempt the login methods are tried in turn until one gives a session.
 */
#include "sftp/SFTPProvider.h"

#include "model/Cancellation.h"
#include "model/LogService.h"
#include "sftp/SshConnect.h"
#include "sftp/SshErrors.h"

namespace ordel {

namespace {

void log(const QString& message, LogLevel level) { LogService::log(message, level, QStringLiteral("SFTPProvider")); }

} // namespace

int SFTPProvider::detectMaxConcurrency(const QString& host, int port, const QString& username, const SFTPAuth& auth,
                                       int maximum, std::stop_token stop) {
    std::vector<std::unique_ptr<SftpSession>> held;
    for (int attempt = 1; attempt <= maximum && !stop.stop_requested(); ++attempt) {
        std::vector<SshAuthMethod> methods;
        try {
            methods = authMethods(auth, username, host, port);
        } catch (const std::exception&) {
        }
        // A failure to collect the methods ends up here as well, since it leaves the list empty.
        if (methods.empty()) {
            log(QStringLiteral("SFTP detect: no auth methods available"), LogLevel::error);
            break;
        }
        bool opened = false;
        bool endProbe = false;
        for (const SshAuthMethod& method : methods) {
            try {
                // A connection whose SFTP session fails is closed as it goes out of scope.
                SshConnection connection = connectSSH(host, port, method, stop);
                connection.openSftp(stop);
                held.push_back(std::make_unique<SftpSession>(std::move(connection)));
                opened = true;
                break;
            } catch (const CancellationError&) {
                endProbe = true;
                break;
            } catch (const std::exception& error) {
                log(QStringLiteral("SFTP detect: connection %1 failed: %2").arg(attempt).arg(QString::fromUtf8(error.what())),
                    LogLevel::info);
                // Another login method would meet the same server key, so the whole probe ends.
                if (isHostKeyError(error)) {
                    endProbe = true;
                    break;
                }
            }
        }
        // One attempt that fails with every method sets the limit: four sessions held and a failed
        // fifth give 4.
        if (!opened || endProbe)
            break;
    }
    const int count = int(held.size());
    const QString ending = stop.stop_requested() ? QStringLiteral("SFTP detect: stopped after %1 connections to %2:%3")
                                                 : QStringLiteral("SFTP max concurrency detected: %1 for %2:%3");
    log(ending.arg(count).arg(host).arg(port), LogLevel::info);
    // Closed only after counting, because an earlier close would free a place on the server and
    // inflate the result.
    for (const auto& session : held)
        session->close();
    // Returns 1 even when nothing could be opened, so a 1 does not prove that a connection works.
    return std::max(count, 1);
}

} // namespace ordel
