/*
 * Tries out an SFTP endpoint by connecting and looking for its root folder, and turns every
 * std::exception on the way into a failed outcome with a text to show. Connecting and the folder
 * check have separate handlers, as only a failed connect gets the wording for host keys and
 * logins.
 */
#include "app/SftpConnectionTest.h"

#include "model/Error.h"
#include "model/Texts.h"
#include "sftp/HostKeyTrust.h"
#include "sftp/SFTPProvider.h"
#include "sftp/SFTPProviderError.h"
#include "sftp/SSHConnectionError.h"
#include "sftp/SshConnect.h"
#include "sftp/SshErrors.h"

namespace ordel {

namespace {

/// The text shown for a failed connect to `host`.
QString connectionTestMessage(const std::exception& error, const QString& host) {
    // These types go first because their own text is kept; the broader checks below would replace
    // it with a general one.
    if (dynamic_cast<const SSHConnectionError*>(&error) || dynamic_cast<const HostKeyError*>(&error))
        return errorText(error);
    // Other host key failures are worded as a rejected key for this host.
    if (isHostKeyError(error))
        return HostKeyError(HostKeyError::Kind::rejected, host).description();
    const auto* providerError = dynamic_cast<const SFTPProviderError*>(&error);
    // A refused login can arrive as either type; both give the same text.
    if ((providerError && providerError->kind == SFTPProviderError::Kind::authenticationFailed) ||
        dynamic_cast<const SSHAuthenticationRefusedError*>(&error))
        return localized("sftp.test.auth");
    return errorText(error);
}

} // namespace

ConnectionTestOutcome testSFTPConnection(const Endpoint& endpoint, std::stop_token stop) {
    // Leaving scope disconnects the provider, on every return.
    SFTPProvider provider(endpoint, SymlinkMode::skip, 4);
    try {
        provider.connect(stop);
    } catch (const std::exception& error) {
        return ConnectionTestOutcome::failed(connectionTestMessage(error, endpoint.sftpHost.value_or(QString())));
    }
    try {
        return provider.rootExists() ? ConnectionTestOutcome::success() : ConnectionTestOutcome::folderMissing();
    } catch (const std::exception& error) {
        return ConnectionTestOutcome::failed(errorText(error));
    }
}

} // namespace ordel
