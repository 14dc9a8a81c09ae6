#pragma once

#include "sftp/SshConnection.h"
#include "sftp/SshErrors.h"

#include <QByteArray>
#include <QDateTime>

#include <libssh2.h>
#include <libssh2_sftp.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace ordel {

/// File-type bits of a remote mode.
inline constexpr quint32 fileTypeMask = 0xF000;
inline constexpr quint32 directoryType = 0x4000;
inline constexpr quint32 regularFileType = 0x8000;
inline constexpr quint32 symlinkType = 0xA000;

/// The SFTP status code of "no such file".
inline constexpr unsigned long sftpNoSuchFile = LIBSSH2_FX_NO_SUCH_FILE;

/// What the server reported about one path; each field only when the server sent it.
struct RemoteAttributes {
    std::optional<quint64> size;
    std::optional<quint32> permissions;
    std::optional<QDateTime> modificationDate;

    /// permissions & 0xF000, 0 without permissions.
    quint32 fileType() const { return permissions ? (*permissions & fileTypeMask) : 0; }
};

/// One name of a folder listing, as the server spells it.
struct RemoteDirectoryEntry {
    QByteArray name;
    RemoteAttributes attributes;
};

class SftpSession;

/// An open remote file; closed when it goes (a failure to close is then ignored).
class RemoteFile {
public:
    RemoteFile(SftpSession& session, QByteArray handle, QByteArray path);
    ~RemoteFile();
    RemoteFile(const RemoteFile&) = delete;
    RemoteFile& operator=(const RemoteFile&) = delete;

    /// Up to `maximum` bytes from the current position; empty at the end of the file.
    QByteArray read(qsizetype maximum);
    /// All bytes, with at most `maxInFlight` write requests outstanding at once.
    void write(QByteArrayView data, int maxInFlight);
    /// The last bytes (none is fine) and the close, sent together: the file is finished in
    /// one round trip. Any failure is thrown, the write's before the close's.
    void finish(QByteArrayView data, int maxInFlight);
    /// Moves the position for the next read or write; only between whole writes.
    void seek(quint64 offset) { offset_ = offset; }
    /// Closes now; throws when the server refuses. A second close does nothing.
    void close();
    SftpSession& session() const { return session_; }

private:
    /// Queues the write requests of `data`, waiting for the oldest answers while more than
    /// `maxInFlight` are out; the ids still unanswered are left in `inFlight`.
    void queueWrites(QByteArrayView data, int maxInFlight, std::deque<std::uint32_t>& inFlight);

    SftpSession& session_;
    QByteArray handle_;
    QByteArray path_;
    quint64 offset_ = 0;
};

/// Output of a remote command, delivered in the order the server sent it.
struct CommandOutputHandler {
    std::function<void(QByteArrayView)> standardOutput;
    std::function<void(QByteArrayView)> standardError;
};

/// Whether a remote command is ended when its channel is closed before it finished.
enum class CommandEnd { byItself, withChannel };

/// For fault-injection tests only: asked before each request is sent and after its answer came
/// (`answered`); true drops the connection at that point, as a broken network would. Requests
/// sent together are all asked about before the first answer is waited for.
using ConnectionFaultHook = std::function<bool(std::string_view request, bool answered)>;

/// One SSH connection with one SFTP channel on it. libssh2 is not thread-safe per connection,
/// so every request takes mutex_: any number of threads may share the object, and each
/// connection is used by one thread at a time; a caller holding it may keep several requests
/// in flight. After `close` every request throws `SFTPProviderError::notConnected`. Paths are
/// the server's bytes.
class SftpSession {
public:
    /// Takes a logged-in connection and opens its SFTP session when it has none yet; throws
    /// `SSHSessionError` (the connection is closed then).
    explicit SftpSession(SshConnection connection);
    ~SftpSession();
    SftpSession(const SftpSession&) = delete;
    SftpSession& operator=(const SftpSession&) = delete;

    /// Ends the SFTP session and closes the connection; harmless when already closed.
    void close() noexcept;
    bool isOpen() const;

    RemoteAttributes stat(const QByteArray& path);
    RemoteAttributes lstat(const QByteArray& path);
    /// lstat, or none when the server answers "no such file".
    std::optional<RemoteAttributes> lstatIfExists(const QByteArray& path);
    /// Sends the permissions and the two times when set (times as whole seconds).
    void setstat(const QByteArray& path, std::optional<quint32> permissions, std::optional<quint32> accessAndModification);
    /// Sends a setstat of `path` (the permissions and times that are given) together with the
    /// first requests `then` makes, saving a round trip; the server carries it out before
    /// them. A refusal of the setstat is handed back, a failure of `then` thrown.
    std::exception_ptr setstatAlong(const QByteArray& path, std::optional<quint32> permissions,
                                    std::optional<quint32> accessAndModification, const std::function<void()>& then);
    void mkdir(const QByteArray& path);
    void rmdir(const QByteArray& path);
    void unlink(const QByteArray& path);
    /// Plain SFTP rename. Version 3 says it fails when the target exists; some servers replace it.
    void rename(const QByteArray& from, const QByteArray& to);
    /// Whether the server announced the protocol extension `name` (such as "hardlink@openssh.com").
    bool offers(const QByteArray& name) const;
    /// A second name `to` for the file `from` ("hardlink@openssh.com"); fails when `to` exists.
    void hardlink(const QByteArray& from, const QByteArray& to);
    void symlink(const QByteArray& linkPath, const QByteArray& target);
    QByteArray readlink(const QByteArray& path);
    QByteArray realpath(const QByteArray& path);
    std::vector<RemoteDirectoryEntry> listDirectory(const QByteArray& path);

    std::unique_ptr<RemoteFile> openForReading(const QByteArray& path);
    /// Write, create and exclusive: fails when the path exists.
    std::unique_ptr<RemoteFile> createExclusive(const QByteArray& path);
    /// Write only, on a file that exists (another session's `createExclusive`).
    std::unique_ptr<RemoteFile> openForWriting(const QByteArray& path);

    /// Runs a command (the server's login shell parses it) with an empty input and streams its
    /// output until the channel closes. Throws when it cannot start, when the channel fails,
    /// when it sends nothing for `silenceLimit`, and `CancellationError` when `stop` is requested.
    /// With `CommandEnd::withChannel` the command, one simple command, is ended on the server
    /// once we close the channel before its end (a stop, a failure).
    void streamCommand(const QByteArray& command, const CommandOutputHandler& output, std::stop_token stop,
                       std::optional<std::chrono::seconds> silenceLimit = std::nullopt,
                       CommandEnd endsWithChannel = CommandEnd::byItself);
    /// The command's standard output, at most `limit` bytes (more fails the call). Without a
    /// silence limit the command may take as long as it needs.
    QByteArray runCommand(const QByteArray& command, qsizetype limit, std::stop_token stop,
                          std::optional<std::chrono::seconds> silenceLimit = kSessionTimeout,
                          CommandEnd endsWithChannel = CommandEnd::byItself);

    /// Installs the fault-injection hook of every session in the process; empty removes it.
    static void setFaultHook(ConnectionFaultHook hook);

private:
    friend class RemoteFile;
    friend class StopReachesRequests;

    /// The connection held for one request (or a batch) of the calling thread.
    class RequestLock {
    public:
        RequestLock(std::unique_lock<std::mutex> lock, const SftpSession& session)
            : lock_(std::move(lock)), session_(session) {}
        ~RequestLock() { session_.endRequest(); }
        RequestLock(const RequestLock&) = delete;
        RequestLock& operator=(const RequestLock&) = delete;

    private:
        std::unique_lock<std::mutex> lock_;
        const SftpSession& session_;
    };

    /// Locks the connection and checks that it is open and that the calling thread's
    /// operation was not stopped (`CancellationError`).
    RequestLock lockOpen() const;
    void endRequest() const;
    /// The stop of `thread`'s operation: its request under way is ended by shutting the
    /// connection down.
    void stopRequestsOf(std::thread::id thread) const;
    /// Before a request is sent: the fault-injection point of a connection lost on the way.
    void sending(std::string_view request) const;
    /// After a request was answered: the fault-injection point of a lost answer.
    void answered(std::string_view request) const;
    /// The name a readlink or realpath request answers.
    QByteArray resolve(std::uint8_t type, const QByteArray& path, const char* name);
    /// Sends one request about `path` and waits for its answer of type `expected`, with both
    /// fault-injection points; the caller holds the lock.
    SshWireReader call(std::uint8_t type, const QByteArray& fields, std::uint8_t expected, const char* name,
                       const QByteArray& path);
    /// One request naming `path` (and then `attributes`), answered by a status.
    void pathRequest(std::uint8_t type, const QByteArray& path, const char* name, const QByteArray& attributes = {});
    std::unique_ptr<RemoteFile> open(const QByteArray& path, quint32 flags, std::optional<quint32> permissions);
    /// The answer to a stat or lstat request.
    RemoteAttributes attributes(const QByteArray& path, std::uint8_t type, const char* name);

    mutable std::mutex mutex_;
    SshConnection connection_;
    LIBSSH2_SESSION* ssh_;
    SftpChannel* sftp_;

    /// Guards what a stop request reads from another thread while mutex_ is held by a request.
    mutable std::mutex stopMutex_;
    /// The operations whose stop reaches their requests here (`StopReachesRequests`).
    mutable std::vector<std::pair<std::thread::id, std::stop_token>> watched_;
    /// The thread whose request holds the connection.
    mutable std::optional<std::thread::id> requester_;
    /// The connection's socket; -1 once closed.
    int socket_ = -1;
};

/// While it lives, a stop request of the calling thread's operation reaches its requests on
/// `session`: one under way ends at once, as the connection is shut down (a server that went
/// silent would hold it until the session timeout), and later ones fail unsent with
/// `CancellationError`. Requests of other threads on the session are left alone until then.
class StopReachesRequests {
public:
    StopReachesRequests(SftpSession& session, std::stop_token stop);
    ~StopReachesRequests();
    StopReachesRequests(const StopReachesRequests&) = delete;
    StopReachesRequests& operator=(const StopReachesRequests&) = delete;

private:
    SftpSession& session_;
    const std::thread::id thread_;
    std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

/// The server said "no such file" (SFTP status 2).
bool isNoSuchFile(const std::exception& error);

} // namespace ordel
