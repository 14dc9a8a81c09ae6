#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace ordel {

/// One running copy of the program per configuration folder, so that two copies never write
/// the same files over each other. The first copy holds a lock on a file in the user's runtime
/// folder, named after the configuration folder, and listens on a local socket beside it. A
/// later copy finds the lock taken, asks the running one through the socket to show itself and
/// ends. The kernel lets the lock go with the process, so a crash leaves nothing that blocks the
/// next start.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        /// This is the running copy; it listens for later starts.
        first,
        /// Another copy runs and answered the request to show itself.
        handedOver,
        /// Another copy holds the lock but did not answer in time.
        unanswered,
    };

    /// Claims `configFolder` for this process, or hands over to the copy that holds it.
    /// Reads and writes nothing but the lock and the socket.
    explicit SingleInstance(const QString& configFolder, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Claim claim() const { return claim_; }

signals:
    /// A later start asked this copy to show itself.
    void activationRequested();

private:
    void listen(const QString& socketPath);
    void answer();

    Claim claim_ = Claim::first;
    int lockFile_ = -1;
    QLocalServer* server_ = nullptr;
};

} // namespace ordel
