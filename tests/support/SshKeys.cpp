/*
 * Runs helper programs to completion and builds the SSH key helpers on that. Failure to start, a
 * timeout and a crash all come back as exit code -1, so callers need only check ok().
 */
#include "SshKeys.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <sys/prctl.h>

namespace ordel::test {

ToolResult runTool(const QString& program, const QStringList& arguments, const QByteArray& input,
                   const QStringList& extraEnvironment, int timeoutMs) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Splits at the first "=" only: "A=b=c" sets A to "b=c".
    for (const QString& assignment : extraEnvironment)
        environment.insert(assignment.section('=', 0, 0), assignment.section('=', 1));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return {};
    process.write(input);
    // Signals end of input; a program that reads stdin to its end would otherwise wait until the
    // timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAll()};
    }
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, process.readAll()};
}

void endWithThisProcess(QProcess& process) {
    // Runs in the child before the program is executed; the setting survives that step for
    // ordinary programs.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

bool generateSshKey(const QString& path, const QString& type, const QString& passphrase, int bits) {
    // ssh-keygen asks before overwriting an existing key, and there is nobody to answer.
    QFile::remove(path);
    QFile::remove(path + ".pub");
    QStringList arguments{"-q", "-t", type, "-N", passphrase, "-C", "ordel-test", "-f", path};
    if (bits > 0)
        arguments << "-b" << QString::number(bits);
    return runTool("ssh-keygen", arguments).ok();
}

QString publicKeyLine(const QString& privateKeyPath) {
    QFile file(privateKeyPath + ".pub");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace ordel::test
