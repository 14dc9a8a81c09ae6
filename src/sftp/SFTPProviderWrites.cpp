// The operations of SFTPProvider that change the server.
#include "sftp/SFTPProvider.h"

#include "model/Cancellation.h"
#include "model/LogService.h"
#include "providers/PathRules.h"
#include "providers/ProviderErrors.h"
#include "sftp/SshErrors.h"

namespace ordel {

namespace {

/// Concurrent write requests of one session while a chunk is sent.
constexpr int writeRequestsInFlight = 16;

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash);
}

QByteArray temporarySibling(const QByteArray& path) {
    return temporaryPath(QString::fromUtf8(path)).toUtf8();
}

/// Removal on the way out of a failure: its own failure must not hide the first one.
void removeQuietly(SftpSession& session, const QByteArray& path) {
    try {
        session.unlink(path);
    } catch (const std::exception&) {
    }
}

/// Whole seconds for the SFTP time fields, or none outside their unsigned 32-bit range.
std::optional<quint32> sftpTime(const std::optional<QDateTime>& date) {
    if (!date)
        return std::nullopt;
    const qint64 seconds = date->toSecsSinceEpoch();
    if (seconds < 0 || seconds > qint64(0xFFFFFFFFu))
        return std::nullopt;
    return quint32(seconds);
}

void removeReplaced(SftpSession& session, const QByteArray& aside) {
    try {
        session.unlink(aside);
    } catch (const std::exception& error) {
        // A replaced version left under a temporary name: scans leave it out, folder removals sweep it.
        LogService::log(QStringLiteral("SFTP could not remove the replaced %1: %2")
                            .arg(QString::fromUtf8(aside), QString::fromUtf8(error.what())),
                        LogLevel::warning, QStringLiteral("SFTPProvider"));
    }
}

/// Puts the version moved aside last back at the path; false when it cannot.
bool restoreAside(SftpSession& session, std::vector<QByteArray>& asides, const QByteArray& path) {
    if (asides.empty())
        return true;
    try {
        session.rename(asides.back(), path);
    } catch (const std::exception& error) {
        // Every version stays under its temporary name; nothing is deleted.
        LogService::log(QStringLiteral("SFTP could not restore %1 from %2: %3")
                            .arg(QString::fromUtf8(path), QString::fromUtf8(asides.back()), QString::fromUtf8(error.what())),
                        LogLevel::error, QStringLiteral("SFTPProvider"));
        return false;
    }
    asides.pop_back();
    for (const QByteArray& superseded : asides)
        removeReplaced(session, superseded);
    return true;
}

} // namespace

qint64 SFTPProvider::write(const QString& relativePath, ByteStream& stream, const FileAttributes& attributes,
                           const WriteProgressHandler& progress, std::stop_token stop) {
    SessionLease session(copyPool(), primary(), stop);
    const QByteArray path = remotePath(relativePath);
    const QByteArray temp = temporarySibling(path);
    createDirectoryWithParents(*session, parentOf(path));

    qint64 written = 0;
    {
        std::unique_ptr<RemoteFile> file = session->createExclusive(temp);
        try {
            while (std::optional<QByteArray> chunk = stream.next(stop)) {
                file->write(*chunk, writeRequestsInFlight);
                written += chunk->size();
                if (progress)
                    progress(written);
                throwIfCancelled(stop);
            }
            file->close();
            throwIfCancelled(stop);
            if (attributes.expectedSize && *attributes.expectedSize != written)
                throw IncompleteTransferError(written, *attributes.expectedSize);
        } catch (...) {
            file.reset();
            removeQuietly(*session, temp);
            throw;
        }
    }
    commitUpload(*session, temp, path, attributes);
    return written;
}

void SFTPProvider::commitUpload(SftpSession& session, const QByteArray& temp, const QByteArray& path,
                                const FileAttributes& attributes) {
    std::optional<quint32> permissions;
    if (attributes.permissions)
        permissions = *attributes.permissions;
    const std::optional<quint32> times = sftpTime(attributes.modificationDate);
    std::exception_ptr setstatFailure;
    if (permissions || times) {
        try {
            session.setstat(temp, permissions, times);
        } catch (const std::exception&) {
            setstatFailure = std::current_exception();
        }
    }

    placeReplacing(session, temp, path);
    if (setstatFailure)
        std::rethrow_exception(setstatFailure);
}

void SFTPProvider::placeReplacing(SftpSession& session, const QByteArray& temp, const QByteArray& path) {
    // SFTP's rename does not replace. What is at the path is moved aside first and deleted only
    // once the new file is in place, so that a failure at any step leaves a complete version at
    // the path or in a temporary file. A write that lands in between (two
    // writes to one path) is moved aside in turn: the later rename wins.
    std::vector<QByteArray> asides;
    for (int attempt = 0;; ++attempt) {
        const std::optional<RemoteAttributes> existing = session.lstatIfExists(path);
        if (existing && existing->fileType() == directoryType) {
            if (!tryRemoveDirectory(session, path)) {
                removeQuietly(session, temp); // the folder stays as it was
                throw DirectoryInTheWayError();
            }
        } else if (existing) {
            const QByteArray aside = temporarySibling(path);
            try {
                session.rename(path, aside);
                asides.push_back(aside);
            } catch (const std::exception& error) {
                if (!isNoSuchFile(error))
                    throw;
            }
        }
        try {
            session.rename(temp, path);
            break;
        } catch (const std::exception&) {
            if (attempt < 3 && session.lstatIfExists(path))
                continue;
            // With the old version back in place the new one is not needed here; without it,
            // the temporary file may hold the only complete copy and stays.
            if (restoreAside(session, asides, path))
                removeQuietly(session, temp);
            throw;
        }
    }
    for (const QByteArray& aside : asides)
        removeReplaced(session, aside);
}

std::optional<quint32> remoteFileType(SftpSession& session, const QByteArray& path) {
    const std::optional<RemoteAttributes> attributes = session.lstatIfExists(path);
    if (!attributes)
        return std::nullopt;
    return attributes->fileType();
}

void SFTPProvider::deleteFile(const QString& relativePath) {
    const std::shared_ptr<SftpSession> session = primary();
    const QByteArray path = remotePath(relativePath);
    if (session->lstat(path).fileType() == directoryType)
        throw DirectoryInTheWayError();
    session->unlink(path);
}

bool SFTPProvider::tryRemoveDirectory(SftpSession& session, const QByteArray& path) {
    try {
        session.rmdir(path);
        return true;
    } catch (const std::exception&) {
    }
    std::vector<RemoteDirectoryEntry> names;
    try {
        names = session.listDirectory(path);
    } catch (const SFTPRequestError& error) {
        if (error.status == sftpNoSuchFile)
            return true; // gone meanwhile
        throw;
    }
    std::erase_if(names, [](const RemoteDirectoryEntry& e) { return e.name == "." || e.name == ".."; });
    for (const RemoteDirectoryEntry& entry : names) {
        const quint32 type = entry.attributes.fileType();
        if (!isJunkName(QString::fromUtf8(entry.name)) || (type != regularFileType && type != symlinkType))
            return false;
    }
    for (const RemoteDirectoryEntry& entry : names)
        session.unlink(path + '/' + entry.name);
    session.rmdir(path);
    return true;
}

void SFTPProvider::removeDirectory(const QString& relativePath) {
    const std::shared_ptr<SftpSession> session = primary();
    const QByteArray path = remotePath(relativePath);
    const std::optional<quint32> type = remoteFileType(*session, path);
    if (!type)
        return;
    if (*type == symlinkType) {
        session->unlink(path);
        return;
    }
    if (tryRemoveDirectory(*session, path))
        return;
    QStringList leftovers;
    try {
        for (const RemoteDirectoryEntry& entry : session->listDirectory(path)) {
            const QString name = QString::fromUtf8(entry.name);
            if (name != u"." && name != u".." && !isJunkName(name))
                leftovers << name;
        }
    } catch (const std::exception&) {
        leftovers.clear();
    }
    throw DirectoryNotEmptyError(leftovers);
}

void SFTPProvider::createDirectoryWithParents(SftpSession& session, const QByteArray& path) {
    try {
        session.mkdir(path);
        return;
    } catch (const std::exception&) {
        std::exception_ptr firstFailure = std::current_exception();
        std::optional<RemoteAttributes> existing;
        try {
            existing = session.stat(path);
        } catch (const std::exception&) {
        }
        if (existing) {
            // Something is there: a folder is success, anything else stands in the way.
            if (existing->fileType() != directoryType && existing->permissions)
                throw DirectoryInTheWayError();
            return;
        }
        const QByteArray parent = parentOf(path);
        if (parent.isEmpty() || parent == "/" || parent == path)
            std::rethrow_exception(firstFailure);
    }
    createDirectoryWithParents(session, parentOf(path));
    session.mkdir(path);
}

void SFTPProvider::createDirectory(const QString& relativePath) {
    createDirectoryWithParents(*primary(), remotePath(relativePath));
}

void SFTPProvider::createSymlink(const QString& relativePath, const QString& target) {
    const std::shared_ptr<SftpSession> session = primary();
    const QByteArray link = remotePath(relativePath);
    createDirectoryWithParents(*session, parentOf(link));
    if (const std::optional<quint32> type = remoteFileType(*session, link)) {
        if (*type == directoryType) {
            if (!tryRemoveDirectory(*session, link))
                throw DirectoryInTheWayError();
        } else {
            session->unlink(link);
        }
    }
    session->symlink(link, target.toUtf8());
}

} // namespace ordel
