/*
 * Builds the localised text of each SSH and SFTP error once, at construction, by filling the
 * arguments into a message key in order. Details that a handler may need to branch on, such as a
 * code or status, are also kept as fields.
 */
#include "sftp/SshErrors.h"

#include "model/Texts.h"

namespace ordel {

ConnectTimeoutError::ConnectTimeoutError(const QString& host) : Error(localized("error.ssh.timeout %@", {host})) {}

SSHSessionError::SSHSessionError(const QString& operation, int code, const QString& libraryMessage)
    : Error(localized("error.ssh.session %@ %@", {operation, libraryMessage})), operation(operation), code(code) {}

SSHAuthenticationRefusedError::SSHAuthenticationRefusedError(const QString& username)
    : Error(localized("error.ssh.authRefused %@", {username})), username(username) {}

// The request name and library message survive only inside the text; status and path stay readable
// as fields.
SFTPRequestError::SFTPRequestError(const QString& request, const QString& path, unsigned long status,
                                   const QString& libraryMessage)
    : Error(localized("error.sftp.request %@ %@ %@", {request, path, libraryMessage})), status(status), path(path) {}

PreviousVersionAsideError::PreviousVersionAsideError(const QString& path, const QString& aside)
    : Error(localized("error.sftp.previousVersionAside %@ %@", {path, aside})), path(path), aside(aside) {}

} // namespace ordel
