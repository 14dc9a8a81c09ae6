#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <stop_token>

namespace ordel {

/// Status and output of one remote-procedure call.
struct RcloneReply {
    int status = 0;
    QByteArray output;
};

class RcloneError;

/// The error of a call that did not answer 200: its "error" text, or "rclone <method>: status <n>".
RcloneError rcloneCallError(const QString& method, const RcloneReply& reply);

/// The raw remote-procedure call: no set-up, no status check.
RcloneReply rcloneRequest(const QString& method, const QByteArray& input);
/// A call with a JSON object as input, after the one-time set-up.
RcloneReply rcloneRequestObject(const QString& method, const QJsonObject& input);
/// A call after the one-time set-up that returns the output of status 200 and throws
/// `RcloneError` (with the call's status) otherwise. A stop request ends the wait at once with
/// `CancellationError`, whatever the remote does. Blocks: run it inside `blocking`.
QByteArray rcloneCall(const QString& method, const QByteArray& input, const std::stop_token& stop = {});

/// Runs the library's one-time set-up unless it ran already; concurrent first callers wait.
/// Every first use passes it (calls, listings, reads and uploads), so the set-up is always the
/// process's first library call. Throws `RcloneError` when the library cannot be loaded.
void ensureRcloneInitialized();

/// Throws `RcloneError` (status 500) for an error string of the library's added entry points;
/// null means success. The string is released in every case.
void checkRcloneError(char* error);

/// The obscured form of a secret, as rclone wants passwords in its parameters. Blocks.
QString obscureSecret(const QString& clear);

/// The backend types built into the library, each as a connection string may name it. Asked
/// once per process; the first call blocks.
const QSet<QString>& rcloneBackendTypes();

/// Section → key → value of an rclone configuration file (plain, or encrypted with `password`).
using RcloneConfig = QMap<QString, QMap<QString, QString>>;
RcloneConfig readRcloneConfig(const QString& path, const QString& password);

} // namespace ordel
