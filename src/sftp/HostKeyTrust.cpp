/*
 * Decides whether the host key of an SSH connection is accepted, and makes concurrent connections
 * share the work. The first caller for a host, port and key evaluates it while later ones wait for
 * the outcome; known_hosts is consulted first and the user is asked only if that settles nothing.
 * Questions are put one at a time, in order of arrival. One mutex and one condition variable serve
 * both kinds of waiting, so the mutex must be free while a key is evaluated.
 */
#include "sftp/HostKeyTrust.h"

#include "model/Cancellation.h"
#include "model/LogService.h"
#include "model/Texts.h"

namespace ordel {

namespace {

const QString kCategory = QStringLiteral("HostKey");

QString hostAndPort(const QString& host, int port) { return host + ":" + QString::number(port); }

} // namespace

/// Holds the prompt turn for one scope.
class HostKeyTrust::PromptTurn {
public:
    // If the wait is cancelled the constructor throws and the destructor does not run, so a turn
    // that was never granted is not released.
    PromptTurn(HostKeyTrust& trust, const std::stop_token& stop) : trust_(trust) { trust_.takePromptTurn(stop); }
    ~PromptTurn() { trust_.releasePromptTurn(); }
    PromptTurn(const PromptTurn&) = delete;
    PromptTurn& operator=(const PromptTurn&) = delete;

private:
    HostKeyTrust& trust_;
};

// The base class is built first, so the message still reads the host before the member initialiser
// moves it away.
HostKeyError::HostKeyError(Kind kind, QString host)
    : Error(localized(kind == Kind::rejected ? "hostkey.error.rejected %@" : "hostkey.error.revoked %@", {host})),
      kind(kind), host(std::move(host)) {}

QString HostKeyPrompt::hostLabel() const { return port == 22 ? host : "[" + host + "]:" + QString::number(port); }

HostKeyTrust& HostKeyTrust::shared() {
    static HostKeyTrust trust;
    return trust;
}

void HostKeyTrust::setPrompter(std::shared_ptr<HostKeyPrompter> prompter) {
    std::lock_guard lock(mutex_);
    prompter_ = std::move(prompter);
}

QString HostKeyTrust::trustIdentity(const QString& host, int port, const HostPublicKey& key) {
    return hostAndPort(host, port) + "|" + key.openSSHText();
}

HostKeyTrust::Decision HostKeyTrust::decide(const QString& host, int port, const HostPublicKey& key, std::stop_token stop) {
    const QString identity = trustIdentity(host, port, key);
    std::unique_lock lock(mutex_);
    // Goes round again when the evaluation waited for ended without a decision; one of the waiters
    // then finds no entry and becomes the next evaluator.
    for (;;) {
        if (acceptedThisSession_.count(identity))
            return Decision::accepted;
        const auto running = inFlight_.find(identity);
        if (running == inFlight_.end())
            break;
        // The shared pointer keeps the evaluation alive, since finish takes it out of the map
        // before the waiters wake.
        const auto evaluation = running->second;
        // The wait returns false only if a stop was requested while the evaluation was still
        // unfinished.
        if (!changed_.wait(lock, stop, [&] { return evaluation->finished; }))
            throw CancellationError();
        if (evaluation->decision)
            return *evaluation->decision;
    }
    const auto evaluation = std::make_shared<Evaluation>();
    inFlight_[identity] = evaluation;
    // The evaluation locks the same non-recursive mutex for the prompt turn, so holding it here
    // would deadlock.
    lock.unlock();
    try {
        const Decision decision = evaluate(host, port, key, stop);
        finish(identity, evaluation, decision);
        return decision;
    } catch (...) {
        // Whoever shares this evaluation asks again instead of inheriting our cancellation.
        finish(identity, evaluation, std::nullopt);
        throw;
    }
}

// Removing the entry, remembering an accepted key and publishing the decision happen under one
// lock, so no caller sees a state in between. A refusal goes to the current waiters but is not
// remembered: a later connection is evaluated anew.
void HostKeyTrust::finish(const QString& identity, const std::shared_ptr<Evaluation>& evaluation,
                          std::optional<Decision> decision) {
    std::lock_guard lock(mutex_);
    inFlight_.erase(identity);
    if (decision == Decision::accepted)
        acceptedThisSession_.insert(identity);
    evaluation->finished = true;
    evaluation->decision = decision;
    changed_.notify_all();
}

std::optional<HostKeyTrust::Decision> HostKeyTrust::consultKnownHosts(const QString& host, int port,
                                                                       const HostPublicKey& key) {
    const HostKeyVerification verdict = verifyKnownHost(host, port, key);
    LogService::log("Host key " + hostAndPort(host, port) + " → " + verdict.description(), LogLevel::info, kCategory);
    switch (verdict.kind) {
    case HostKeyVerification::Kind::trusted: return Decision::accepted;
    case HostKeyVerification::Kind::revoked: return Decision::revoked;
    default: return std::nullopt;
    }
}

HostKeyTrust::Decision HostKeyTrust::evaluate(const QString& host, int port, const HostPublicKey& key,
                                              const std::stop_token& stop) {
    // Asked before taking a turn, so that a key already on record does not wait behind someone
    // else's open question.
    if (const auto decision = consultKnownHosts(host, port, key))
        return *decision;
    PromptTurn turn(*this, stop);
    // The prompt that held the turn before may have stored this very key.
    if (const auto decision = consultKnownHosts(host, port, key))
        return *decision;
    // The question needs the fingerprint and whether another key is on record, which
    // consultKnownHosts does not hand back.
    const HostKeyVerification verdict = verifyKnownHost(host, port, key);
    switch (verdict.kind) {
    case HostKeyVerification::Kind::trusted: return Decision::accepted;
    case HostKeyVerification::Kind::revoked: return Decision::revoked;
    case HostKeyVerification::Kind::unknown:
    case HostKeyVerification::Kind::mismatch:
        break;
    }
    const bool changed = verdict.kind == HostKeyVerification::Kind::mismatch;
    return promptForHostKey({host, port, key, verdict.fingerprint, changed}, stop);
}

HostKeyTrust::Decision HostKeyTrust::promptForHostKey(const HostKeyPrompt& prompt, const std::stop_token& stop) {
    const QString where = hostAndPort(prompt.host, prompt.port);
    std::shared_ptr<HostKeyPrompter> prompter;
    {
        std::lock_guard lock(mutex_);
        // The copy keeps the prompter alive if setPrompter replaces it during the question, and
        // lets confirm run without the mutex.
        prompter = prompter_;
    }
    if (!prompter) {
        LogService::log("Host key " + where + " refused: nobody to ask", LogLevel::warning, kCategory);
        return Decision::rejected;
    }
    const bool accepted = prompter->confirm(prompt, stop);
    // A question closed by a stop request is no answer: whoever shares this decision asks again.
    throwIfCancelled(stop);
    if (!accepted) {
        LogService::log("Host key " + where + " refused by the user", LogLevel::info, kCategory);
        return Decision::rejected;
    }
    try {
        addKnownHost(prompt.host, prompt.port, prompt.key, prompt.changed);
        LogService::log("Host key " + where + " trusted (" + prompt.fingerprint + ")", LogLevel::info, kCategory);
    } catch (const Error& error) {
        LogService::log("Could not store host key for " + where + ": " + error.description(), LogLevel::error, kCategory);
    }
    return Decision::accepted;
}

void HostKeyTrust::takePromptTurn(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    if (!prompting_) {
        prompting_ = true;
        return;
    }
    // The waiter lives on this stack while the list holds its address, so it must leave the list
    // before the function ends: releasePromptTurn removes it when granting, the cancel path below
    // does so itself.
    PromptWaiter waiter;
    waitingForPrompt_.push_back(&waiter);
    // A turn granted just as a stop arrives still counts as taken here, so it is released later
    // and not lost.
    if (changed_.wait(lock, stop, [&] { return waiter.granted; }))
        return;
    waitingForPrompt_.remove(&waiter);
    throw CancellationError();
}

void HostKeyTrust::releasePromptTurn() {
    std::lock_guard lock(mutex_);
    if (waitingForPrompt_.empty()) {
        prompting_ = false;
        return;
    }
    // The flag prompting_ stays true while the turn passes to the longest waiting thread, so a
    // newcomer cannot slip in between.
    waitingForPrompt_.front()->granted = true;
    waitingForPrompt_.pop_front();
    // All are woken because threads waiting for an evaluation share this condition variable; each
    // checks its own condition.
    changed_.notify_all();
}

void OrdelHostKeyValidator::validate(const HostPublicKey& key, const std::stop_token& stop) const {
    switch (HostKeyTrust::shared().decide(host_, port_, key, stop)) {
    case HostKeyTrust::Decision::accepted: return;
    case HostKeyTrust::Decision::rejected: throw HostKeyError(HostKeyError::Kind::rejected, host_);
    case HostKeyTrust::Decision::revoked: throw HostKeyError(HostKeyError::Kind::revoked, host_);
    }
}

} // namespace ordel
