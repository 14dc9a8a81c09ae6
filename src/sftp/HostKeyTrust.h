#pragma once

#include "model/Error.h"
#include "sftp/KnownHosts.h"

#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>

namespace ordel {

/// A host key the user refused or that is revoked; the connection ends before any login.
class HostKeyError : public Error {
public:
    enum class Kind { rejected, revoked };
    HostKeyError(Kind kind, QString host);
    Kind kind;
    QString host;
};

/// What the user is asked about an unknown (or changed) host key.
struct HostKeyPrompt {
    QString host;
    int port = 22;
    HostPublicKey key;
    QString fingerprint;
    bool changed = false; ///< a key on record for the host differs

    /// The host alone for port 22, else "[host]:port".
    QString hostLabel() const;
};

/// Asks the user about a host key. The desktop form shows a dialog on the UI thread; `confirm`
/// is called on a connecting worker thread and blocks it (never the UI thread) until answered.
class HostKeyPrompter {
public:
    virtual ~HostKeyPrompter() = default;
    /// True accepts the key. A stop request should close the question and refuse.
    virtual bool confirm(const HostKeyPrompt& prompt, std::stop_token stop) = 0;
};

/// Decides on host keys for every SSH connection: known_hosts first, keys accepted in this run,
/// else the user. Concurrent requests for one key share one decision; one prompt at a time.
/// Guarded by mutex_; known_hosts reads and the prompt run outside it.
class HostKeyTrust {
public:
    enum class Decision { accepted, rejected, revoked };

    /// The process-wide broker.
    static HostKeyTrust& shared();

    /// Without a prompter, unknown and changed keys are refused.
    void setPrompter(std::shared_ptr<HostKeyPrompter> prompter);

    /// Blocks until the key is decided; throws only `CancellationError`.
    Decision decide(const QString& host, int port, const HostPublicKey& key, std::stop_token stop = {});

    /// host ":" port "|" the key's OpenSSH text.
    static QString trustIdentity(const QString& host, int port, const HostPublicKey& key);

private:
    struct Evaluation {
        bool finished = false;
        std::optional<Decision> decision; ///< none: its evaluator was cancelled; ask again
    };
    struct PromptWaiter {
        bool granted = false;
    };
    class PromptTurn;

    Decision evaluate(const QString& host, int port, const HostPublicKey& key, const std::stop_token& stop);
    std::optional<Decision> consultKnownHosts(const QString& host, int port, const HostPublicKey& key);
    Decision promptForHostKey(const HostKeyPrompt& prompt, const std::stop_token& stop);
    void finish(const QString& identity, const std::shared_ptr<Evaluation>& evaluation, std::optional<Decision> decision);
    void takePromptTurn(const std::stop_token& stop);
    void releasePromptTurn();

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<QString, std::shared_ptr<Evaluation>> inFlight_;
    std::set<QString> acceptedThisSession_;
    bool prompting_ = false;
    std::list<PromptWaiter*> waitingForPrompt_;
    std::shared_ptr<HostKeyPrompter> prompter_;
};

/// Judges the server key of one connection attempt through the shared broker.
class OrdelHostKeyValidator {
public:
    OrdelHostKeyValidator(QString host, int port) : host_(std::move(host)), port_(port) {}
    /// Returns when the key is accepted; throws `HostKeyError` (rejected, revoked) or `CancellationError`.
    void validate(const HostPublicKey& key, const std::stop_token& stop) const;

private:
    QString host_;
    int port_;
};

} // namespace ordel
