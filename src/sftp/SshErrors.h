#pragma once

#include "model/Error.h"

#include <QString>

namespace ordel {

/// The handshake or the login did not finish within the session timeout.
class ConnectTimeoutError : public Error {
public:
    explicit ConnectTimeoutError(const QString& host);
};

/// A failure the SSH library reported: its error code and message, and what we were doing.
class SSHSessionError : public Error {
public:
    SSHSessionError(const QString& operation, int code, const QString& libraryMessage);
    QString operation;
    int code; ///< LIBSSH2_ERROR_*
};

/// The server refused the offered login (key or password) for this user.
class SSHAuthenticationRefusedError : public Error {
public:
    explicit SSHAuthenticationRefusedError(const QString& username);
    QString username;
};

/// An SFTP request failed; `status` is the server's SFTP status code (2: no such file), 0 when
/// the failure was not the server's answer.
class SFTPRequestError : public Error {
public:
    SFTPRequestError(const QString& request, const QString& path, unsigned long status, const QString& libraryMessage);
    unsigned long status;
    QString path;
};

/// A replacement failed and the version that was at the path could not be put back: it is kept
/// under its temporary name, which the error names so that the user can recover it.
class PreviousVersionAsideError : public Error {
public:
    PreviousVersionAsideError(const QString& path, const QString& aside);
    QString path;
    QString aside;
};

} // namespace ordel
