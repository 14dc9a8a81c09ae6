#pragma once

#include "SshServer.h"
#include "TestHome.h"

#include "sftp/HostKeyTrust.h"

#include <QDir>
#include <QList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace ordel::test {

/// Stands in for the user at the host-key question (fault injection, not a real dialog): gives
/// one fixed answer, optionally after holding the question open, and records every question.
class ScriptedHostKeyPrompter : public HostKeyPrompter {
public:
    explicit ScriptedHostKeyPrompter(bool accept, std::chrono::milliseconds hold = {}) : accept_(accept), hold_(hold) {}

    bool confirm(const HostKeyPrompt& prompt, std::stop_token) override {
        {
            std::lock_guard lock(mutex_);
            prompts_.append(prompt);
            maxOpen_ = std::max(maxOpen_, ++open_);
        }
        QThread::msleep(qulonglong(hold_.count()));
        std::lock_guard lock(mutex_);
        --open_;
        return accept_;
    }

    QList<HostKeyPrompt> prompts() const {
        std::lock_guard lock(mutex_);
        return prompts_;
    }
    /// The most questions that were open at the same time.
    int maxOpen() const {
        std::lock_guard lock(mutex_);
        return maxOpen_;
    }

private:
    const bool accept_;
    const std::chrono::milliseconds hold_;
    mutable std::mutex mutex_;
    QList<HostKeyPrompt> prompts_;
    int open_ = 0;
    int maxOpen_ = 0;
};

/// Records the server's ed25519 host key for 127.0.0.1 in the user's ~/.ssh/known_hosts.
inline void trustServerHostKey(const SshServer& server) {
    writeFile(QDir::homePath() + "/.ssh/known_hosts",
              ("[" + server.host() + "]:" + QString::number(server.port()) + " " + server.hostPublicKey("ssh-ed25519") + "\n").toUtf8());
}

} // namespace ordel::test
