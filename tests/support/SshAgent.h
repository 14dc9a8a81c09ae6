#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace ordel::test {

/// A real ssh-agent on a socket in a temporary folder; keys are added with ssh-add.
class SshAgent {
public:
    SshAgent();
    ~SshAgent();
    SshAgent(const SshAgent&) = delete;
    SshAgent& operator=(const SshAgent&) = delete;

    bool isRunning() const { return process_.state() == QProcess::Running; }
    QString socketPath() const { return dir_.filePath("agent.sock"); }

    /// `ssh-add` of a private-key file; agent keys keep the order in which they were added.
    bool addKey(const QString& privateKeyPath);
    /// `ssh-add -D`.
    bool removeAllKeys();
    /// Points SSH_AUTH_SOCK of this process at the agent until the fixture ends.
    void activate();

private:
    QTemporaryDir dir_;
    QProcess process_;
    bool activated_ = false;
    QByteArray savedSocket_;
};

} // namespace ordel::test
