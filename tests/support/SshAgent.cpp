/*
 * Runs ssh-agent as a child and treats the appearance of its socket file as the sign that it is
 * ready. Key changes go through ssh-add, pointed at that socket by its environment.
 */
#include "SshAgent.h"

#include "SshKeys.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace ordel::test {

SshAgent::SshAgent() {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("ssh-agent", {"-D", "-a", socketPath()});
    if (!process_.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(socketPath()) && !deadline.hasExpired() && process_.state() == QProcess::Running)
        process_.waitForFinished(20);
}

SshAgent::~SshAgent() {
    if (activated_) {
        // A null value means the variable was unset before, so it is removed again instead of
        // being left empty.
        if (savedSocket_.isNull())
            qunsetenv("SSH_AUTH_SOCK");
        else
            qputenv("SSH_AUTH_SOCK", savedSocket_);
    }
    if (isRunning()) {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }
}

bool SshAgent::addKey(const QString& privateKeyPath) {
    return runTool("ssh-add", {"-q", privateKeyPath}, {}, {"SSH_AUTH_SOCK=" + socketPath()}).ok();
}

bool SshAgent::removeAllKeys() {
    return runTool("ssh-add", {"-q", "-D"}, {}, {"SSH_AUTH_SOCK=" + socketPath()}).ok();
}

void SshAgent::activate() {
    // A second call must not save the agent's own socket as the value to restore.
    if (!activated_)
        savedSocket_ = qgetenv("SSH_AUTH_SOCK");
    activated_ = true;
    qputenv("SSH_AUTH_SOCK", socketPath().toUtf8());
}

} // namespace ordel::test
