#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ordel {

namespace {

const QByteArray kRequest = "activate\n";
const QByteArray kReply = "shown\n";
constexpr int kAnswerMilliseconds = 5000;
// A copy that holds the lock but does not listen yet is starting: 50 looks 100 ms apart.
constexpr int kAttempts = 50;
constexpr unsigned long kAttemptPauseMilliseconds = 100;

// Every link resolved, also in the part that does not exist yet (the configuration folder
// before the first start), so that every spelling of one folder names one lock.
QString resolvedPath(const QString& path) {
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString missing;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        missing.prepend(QLatin1Char('/') + QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + missing);
}

// The lock and the socket lie side by side in the runtime folder (private to the user, gone
// with the session), named after the configuration folder.
QString runtimeName(const QString& configFolder) {
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(resolvedPath(configFolder)), QCryptographicHash::Sha256);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/ordel-")
        + QString::fromLatin1(digest.toHex().left(16));
}

enum class Asked { answered, notListening, silent };

Asked askToShow(const QString& socketPath) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kAnswerMilliseconds))
        return Asked::notListening;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(kAnswerMilliseconds))
        return Asked::silent;
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= kReply.size() && socket.waitForReadyRead(kAnswerMilliseconds))
        reply += socket.readAll();
    return reply == kReply ? Asked::answered : Asked::silent;
}

void warn(const char* what, int error) {
    std::fprintf(stderr, "ordel: %s (%s); another copy of the program is not kept out\n", what,
                 std::strerror(error));
}

} // namespace

SingleInstance::SingleInstance(const QString& configFolder, QObject* parent) : QObject(parent) {
    const QString name = runtimeName(configFolder);
    lockFile_ = ::open(QFile::encodeName(name + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFile_ < 0) {
        warn("the instance lock cannot be opened", errno);
        return;
    }
    const QString socketPath = name + QStringLiteral(".socket");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (::flock(lockFile_, LOCK_EX | LOCK_NB) == 0) {
            listen(socketPath);
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            warn("the instance lock cannot be taken", errno);
            return;
        }
        switch (askToShow(socketPath)) {
        case Asked::answered:
            claim_ = Claim::handedOver;
            return;
        case Asked::silent:
            claim_ = Claim::unanswered;
            return;
        case Asked::notListening:
            // Starting, or going away: the lock is free again once it has gone.
            QThread::msleep(kAttemptPauseMilliseconds);
            break;
        }
    }
    claim_ = Claim::unanswered;
}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock, so a start that takes the lock finds no socket of ours.
    delete server_;
    if (lockFile_ >= 0)
        ::close(lockFile_);
}

void SingleInstance::listen(const QString& socketPath) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // What a crashed copy left; the lock says no copy listens on it.
    QLocalServer::removeServer(socketPath);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::answer);
    if (!server_->listen(socketPath))
        std::fprintf(stderr, "ordel: later starts cannot reach this copy: %s\n", qPrintable(server_->errorString()));
}

void SingleInstance::answer() {
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
            if (!connection->canReadLine()) {
                if (connection->bytesAvailable() > kRequest.size())
                    connection->abort();
                return;
            }
            if (connection->readLine() == kRequest) {
                emit activationRequested();
                connection->write(kReply);
                connection->flush();
            }
            connection->disconnectFromServer();
        });
    }
}

} // namespace ordel
