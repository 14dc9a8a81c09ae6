#pragma once

// A contract tree on an rclone remote, prepared and inspected through the library's own calls
// on the same remote, below the backend under test.

#include "ProviderContract.h"

#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneRecords.h"
#include "rclone/RcloneRemoteParameters.h"
#include "rclone/RcloneTransfers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace ordel::test {

/// A fresh folder on the remote, reached with the library's own calls.
class LibraryTree : public ContractTree {
public:
    LibraryTree(const QString& remoteName, const std::vector<RcloneRemote>& remotes)
        : root_(QStringLiteral("case-") + QUuid::createUuid().toString(QUuid::Id128)),
          fs_(resolveRemote(remoteName, root_, remotes)) {}

    QString root() const override { return root_; }
    void writeFile(const QString& relative, const QByteArray& content) override {
        ChunkStream stream(content.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{content});
        FileAttributes attributes;
        attributes.expectedSize = content.size();
        rcloneWrite(fs_, relative, stream, attributes, {}, {});
    }
    QByteArray readFile(const QString& relative) override { return readAll(*rcloneReadStream(fs_, relative)); }
    void makeFolder(const QString& relative) override { call("operations/mkdir", relative); }
    bool exists(const QString& relative) override { return item(relative).has_value(); }
    bool isFolder(const QString& relative) override {
        const std::optional<RcloneItem> found = item(relative);
        return found && found->isDir;
    }
    QStringList names(const QString& relativeFolder) override {
        QStringList names;
        try {
            for (const RcloneItem& entry : decodeListing(call("operations/list", relativeFolder), "operations/list"))
                names.append(entry.path.section(u'/', -1));
        } catch (const RcloneError& error) {
            if (error.status != 404)
                throw;
        }
        names.sort();
        return names;
    }
    QDateTime modificationDate(const QString& relative) override {
        const std::optional<RcloneItem> found = item(relative);
        return found ? parseModTime(found->modTime) : QDateTime();
    }

private:
    QByteArray call(const char* method, const QString& remote) const {
        const QJsonObject input{{QStringLiteral("fs"), fs_}, {QStringLiteral("remote"), remote}};
        return rcloneCall(QLatin1String(method), QJsonDocument(input).toJson(QJsonDocument::Compact));
    }
    std::optional<RcloneItem> item(const QString& relative) const {
        return decodeStat(call("operations/stat", relative), QStringLiteral("operations/stat"));
    }

    QString root_;
    QString fs_;
};

} // namespace ordel::test
