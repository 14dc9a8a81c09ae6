/*
 * Speaks SFTP version 3 over a libssh2 channel, with requests that can be queued together and
 * answered in any order. `queue` only appends to the output buffer and returns an id; waiting for
 * an id sends the whole buffer, then reads packets and files them by id until that answer is
 * there. The constructor performs the version exchange without blocking, so that it can be
 * stopped, while the later traffic needs a blocking session. The first transport or framing error
 * is kept in `failure_` and ends further exchange on the channel, whereas an error status from the
 * server concerns one request only.
 */
#include "sftp/SftpChannel.h"

#include "sftp/SshConnection.h"
#include "sftp/SshErrors.h"

#include <QScopeGuard>

#include <libssh2.h>
#include <libssh2_sftp.h>

namespace ordel {

namespace {

constexpr std::uint32_t protocolVersion = 3;
/// Larger answers mean a confused or hostile server; OpenSSH sends at most 256 KiB.
constexpr qsizetype maxPacketLength = 1 << 20;
constexpr qsizetype readSize = 65536;

// The length field counts the type byte and the body but not itself: a body of 4 bytes gives a
// length of 5 and 9 bytes in all.
QByteArray packetOf(std::uint8_t type, const QByteArray& body) {
    return SshWireWriter().uint32(std::uint32_t(body.size() + 1)).byte(type).raw(body).bytes();
}

} // namespace

SFTPRequestError requestFailure(const char* request, const QByteArray& path, unsigned long status,
                                const QString& message) {
    return SFTPRequestError(QString::fromLatin1(request), QString::fromUtf8(path), status, message);
}

SftpChannel::SftpChannel(const SshConnection& connection, const std::stop_token& stop)
    : session_(connection.session()) {
    // Without blocking, so that a server that never starts the subsystem cannot outlast a stop.
    libssh2_session_set_blocking(session_, 0);
    // Runs when a step below throws, too. `sendQueued` and `fill` treat every negative result as a
    // failure, so they would break on the "try again" code of a session left non-blocking.
    const auto blockingAgain = qScopeGuard([this] { libssh2_session_set_blocking(session_, 1); });
    const auto untilDone = [&](const char* operation, const std::function<int()>& call) {
        if (const int rc = connection.untilDone(call, kSessionTimeout, stop); rc != 0)
            fail(operation, rc);
    };
    untilDone("sftp", [&] {
        channel_ = libssh2_channel_open_session(session_);
        return channel_ ? 0 : libssh2_session_last_errno(session_);
    });
    // A server that writes to standard error must not fill the window the answers need.
    untilDone("sftp",
              [&] { return libssh2_channel_handle_extended_data2(channel_, LIBSSH2_CHANNEL_EXTENDED_DATA_IGNORE); });
    untilDone("sftp", [&] { return libssh2_channel_subsystem(channel_, "sftp"); });
    const QByteArray init = packetOf(sftp::init, SshWireWriter().uint32(protocolVersion).bytes());
    qsizetype sent = 0;
    untilDone("sftp write", [&] {
        // A write may take only part of the packet. `sent` lives outside the callback, so the next
        // round goes on after the bytes already taken; a partial write is reported as "try again"
        // to get that round.
        const ssize_t rc = libssh2_channel_write(channel_, init.constData() + sent, size_t(init.size() - sent));
        sent += std::max<ssize_t>(rc, 0);
        return rc < 0 ? int(rc) : sent < init.size() ? LIBSSH2_ERROR_EAGAIN : 0;
    });
    untilDone("sftp read", [&] {
        // Waits for the whole packet here, because `packet` would otherwise have to read more and
        // take "try again" for a failure.
        while (bufferedPacketLength() == 0) {
            const ssize_t rc = readMore(readSize);
            if (rc <= 0)
                return rc == 0 ? LIBSSH2_ERROR_CHANNEL_CLOSED : int(rc);
        }
        return 0;
    });
    const Answer answer = packet();
    // The version answer carries no request id, so it is read directly instead of through
    // `receive`.
    SshWireReader version(answer.body);
    if (answer.type != sftp::version || version.readUInt32().value_or(0) < protocolVersion)
        throw SSHSessionError(QStringLiteral("sftp"), LIBSSH2_ERROR_SFTP_PROTOCOL,
                              QStringLiteral("the server does not speak SFTP version 3"));
    // Name and data of each extension, to the end of the answer.
    while (const std::optional<QByteArray> name = version.readString()) {
        if (!version.readString())
            break;
        extensions_.insert(*name);
    }
}

SftpChannel::~SftpChannel() {
    if (channel_)
        libssh2_channel_free(channel_);
}

// Nothing is sent here, so several requests can leave together. With 10 bytes of fields and 100 of
// data, `dataLength` is 104 and the length field 119, which makes 123 bytes with the field itself.
std::uint32_t SftpChannel::queue(std::uint8_t type, const QByteArray& fields, std::optional<QByteArrayView> data) {
    const std::uint32_t id = nextId_++;
    const qsizetype dataLength = data ? 4 + data->size() : 0;
    output_ += SshWireWriter()
                   .uint32(std::uint32_t(1 + 4 + fields.size() + dataLength))
                   .byte(type)
                   .uint32(id)
                   .raw(fields)
                   .bytes();
    if (data) {
        output_ += SshWireWriter().uint32(std::uint32_t(data->size())).bytes();
        output_ += *data;
    }
    // `receive` keeps answers only for ids in this set, so the id must be in it before anything is
    // read.
    waiting_.insert(id);
    return id;
}

// Gives up an answer nobody will take. On a working channel this can block: the queued requests
// are sent and the answer is read before the id is forgotten. On a failed channel it only forgets
// the id.
void SftpChannel::drop(std::uint32_t id) {
    if (waiting_.contains(id) && !failure_) {
        try {
            receiveUntil(id);
        } catch (const SSHSessionError&) {
            // The channel failed: no answer comes on it any more.
        }
    }
    waiting_.remove(id);
    answers_.remove(id);
}

// For requests where an end-of-file status is no regular outcome: it becomes an error here.
SshWireReader SftpChannel::await(std::uint32_t id, std::uint8_t expected, const char* request,
                                 const QByteArray& path) {
    std::optional<SshWireReader> body = awaitUnlessEnd(id, expected, request, path);
    if (!body)
        throw requestFailure(request, path, LIBSSH2_FX_EOF, QStringLiteral("end of file"));
    return std::move(*body);
}

std::optional<SshWireReader> SftpChannel::awaitUnlessEnd(std::uint32_t id, std::uint8_t expected,
                                                         const char* request, const QByteArray& path) {
    try {
        receiveUntil(id);
    } catch (const SSHSessionError& error) {
        // `failure_` is set by now, so this waits for nothing and only clears the id.
        drop(id);
        throw requestFailure(request, path, 0, error.description());
    }
    const Answer answer = answers_.take(id);
    waiting_.remove(id);
    SshWireReader body(answer.body);
    if (answer.type == sftp::status) {
        // A status can answer any request. OK counts as success only where a status was expected,
        // and gives an empty reader; end of file gives nothing only where content was expected.
        // Each other combination throws, and a status too short to hold a code counts as a bad
        // message.
        const std::uint32_t code = body.readUInt32().value_or(LIBSSH2_FX_BAD_MESSAGE);
        if (code == LIBSSH2_FX_OK && expected == sftp::status)
            return SshWireReader(QByteArray());
        if (code == LIBSSH2_FX_EOF && expected != sftp::status)
            return std::nullopt;
        const QString message = QString::fromUtf8(body.readString().value_or(QByteArray()));
        // A success where an answer with content belongs is no answer to this request.
        throw requestFailure(request, path, code == LIBSSH2_FX_OK ? 0 : code, message);
    }
    if (answer.type != expected)
        throw requestFailure(request, path, 0, QStringLiteral("unexpected SFTP answer %1").arg(answer.type));
    return body;
}

QByteArray SftpChannel::resolve(std::uint8_t type, const QByteArray& path, const char* request) {
    // The answer is a count followed by entries; only the name of the first is used, and a count
    // of zero is an error.
    SshWireReader names = await(queue(type, SshWireWriter().string(path).bytes()), sftp::name, request, path);
    const std::optional<QByteArray> first = names.readUInt32().value_or(0) > 0 ? names.readString() : std::nullopt;
    if (!first)
        throw requestFailure(request, path, 0, QStringLiteral("an answer without a name"));
    return *first;
}

void SftpChannel::receiveUntil(std::uint32_t id) {
    if (answers_.contains(id))
        return; // read whole before anything failed
    // After a request cut short on its way out, or an answer cut short or unreadable on its
    // way in, no byte of the channel can be told to belong to a request: a request sent now
    // could be carried out while it is reported as failed.
    if (failure_) {
        // Drops requests queued since the failure, so that they are neither sent nor piled up.
        output_.resize(0);
        std::rethrow_exception(failure_);
    }
    try {
        sendQueued();
        // Answers to other waiting requests may come first; they are stored and later found
        // without reading.
        while (!answers_.contains(id))
            receive();
    } catch (const SSHSessionError&) {
        // Kept for good: every later wait for an answer not yet stored throws this same error
        // again.
        failure_ = std::current_exception();
        throw;
    }
}

void SftpChannel::sendQueued() {
    qsizetype sent = 0;
    // It clears after a failed write as well, so a request that was partly sent is not sent a
    // second time.
    const auto clear = qScopeGuard([&] { output_.resize(0); }); // keeps the buffer for the next requests
    while (sent < output_.size()) {
        const ssize_t rc = libssh2_channel_write(channel_, output_.constData() + sent, size_t(output_.size() - sent));
        if (rc < 0)
            fail("sftp write", int(rc));
        sent += rc;
    }
}

void SftpChannel::receive() {
    Answer answer = packet();
    SshWireReader body(answer.body);
    const std::optional<std::uint32_t> id = body.readUInt32();
    if (!id)
        throw SSHSessionError(QStringLiteral("sftp"), LIBSSH2_ERROR_SFTP_PROTOCOL, QStringLiteral("a short SFTP answer"));
    if (!waiting_.contains(*id))
        return; // an answer to no request of ours
    // The id has done its work as the key, so the stored body starts at the first field after it.
    answer.body = body.remaining();
    answers_.insert(*id, std::move(answer));
}

SftpChannel::Answer SftpChannel::packet() {
    fill(4);
    const std::uint32_t length = SshWireReader(input_.mid(inputPosition_, 4)).readUInt32().value_or(0);
    // Checked before the body is read, so the buffer does not grow to a size the server made up.
    if (length < 1 || qsizetype(length) > maxPacketLength)
        throw SSHSessionError(QStringLiteral("sftp"), LIBSSH2_ERROR_SFTP_PROTOCOL,
                              QStringLiteral("an SFTP answer of %1 bytes").arg(length));
    fill(4 + qsizetype(length));
    // With a length of 9, the type is at offset 4, the body is the 8 bytes from offset 5, and the
    // position moves on by 13.
    Answer answer{std::uint8_t(input_[inputPosition_ + 4]), input_.mid(inputPosition_ + 5, qsizetype(length) - 1)};
    inputPosition_ += 4 + qsizetype(length);
    if (inputPosition_ == input_.size()) {
        input_.resize(0); // keeps the buffer for the next answer
        inputPosition_ = 0;
    }
    return answer;
}

qsizetype SftpChannel::bufferedPacketLength() const {
    const qsizetype buffered = input_.size() - inputPosition_;
    if (buffered < 4)
        return 0;
    // The result includes the 4 bytes of the length field: an announced length of 9 gives 13 once
    // 13 bytes are there, and 0 while only 12 are.
    const qsizetype length = 4 + qsizetype(SshWireReader(input_.mid(inputPosition_, 4)).readUInt32().value_or(0));
    // A length past the limit is handed on at once, for `packet` to refuse.
    return buffered >= length || length > 4 + maxPacketLength ? length : 0;
}

void SftpChannel::fill(qsizetype count) {
    while (input_.size() - inputPosition_ < count) {
        // `readMore` moves the unread bytes to the front and resets `inputPosition_`, so an offset
        // taken before a fill is stale after it.
        const ssize_t rc = readMore(count - (input_.size() - inputPosition_));
        if (rc < 0)
            fail("sftp read", int(rc));
        if (rc == 0)
            throw SSHSessionError(QStringLiteral("sftp read"), LIBSSH2_ERROR_CHANNEL_CLOSED,
                                  QStringLiteral("the server closed the SFTP channel"));
    }
}

ssize_t SftpChannel::readMore(qsizetype wanted) {
    if (inputPosition_ > 0) {
        input_.remove(0, inputPosition_);
        inputPosition_ = 0;
    }
    const qsizetype had = input_.size();
    // Asks for at least `readSize` even when less is missing, so one read can bring in several
    // answers; the surplus stays for the next `packet`.
    input_.resize(had + std::max(readSize, wanted));
    const ssize_t rc = libssh2_channel_read(channel_, input_.data() + had, size_t(input_.size() - had));
    // Cuts the buffer back to what arrived; after an error or at the end of the channel, the
    // earlier bytes remain unchanged.
    input_.resize(had + std::max<ssize_t>(rc, 0));
    return rc;
}

void SftpChannel::fail(const char* operation, int code) const {
    char* message = nullptr;
    // With the last argument 0 the text stays owned by the session, so it is copied into the
    // exception at once and must not be freed.
    libssh2_session_last_error(session_, &message, nullptr, 0);
    throw SSHSessionError(QString::fromLatin1(operation), code, QString::fromUtf8(message ? message : ""));
}

} // namespace ordel
