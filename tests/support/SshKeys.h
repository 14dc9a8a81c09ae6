#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ordel::test {

/// Output and exit status of a finished helper program.
struct ToolResult {
    int exitCode = -1;
    QByteArray output; ///< stdout and stderr, merged
    bool ok() const { return exitCode == 0; }
};

/// Runs a program to its end (at most `timeoutMs`), feeding `input` on stdin.
ToolResult runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                   const QStringList& extraEnvironment = {}, int timeoutMs = 30000);

/// Makes the process's program end (SIGTERM) when the test process ends, even by a crash or a
/// timeout, so no server outlives its test (not for set-ID programs such as ssh-agent).
void endWithThisProcess(QProcess& process);

/// `ssh-keygen -t type` into `path` (and `path`.pub); an empty passphrase leaves the key unencrypted.
bool generateSshKey(const QString& path, const QString& type, const QString& passphrase = {}, int bits = 0);

/// The public-key line ("type base64 comment") that `ssh-keygen` wrote beside `privateKeyPath`.
QString publicKeyLine(const QString& privateKeyPath);

} // namespace ordel::test
