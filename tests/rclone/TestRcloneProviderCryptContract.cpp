// The provider contract on an encrypting remote over a local folder. What lies on disk is
// encrypted, so the suite prepares and inspects the base folder through the rclone library on
// the same remote, below the backend under test.

#include "RcloneContractCapabilities.h"
#include "RcloneRemotesFixture.h"
#include "TestHome.h"

#include "rclone/RcloneBridge.h"
#include "rclone/RcloneError.h"
#include "rclone/RcloneRecords.h"
#include "rclone/RcloneTransfers.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace ordel;
using namespace ordel::test;

namespace {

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestHome home;
    QTemporaryDir storage;
    const std::vector remotes{rcloneRemote("vault", "crypt")};
    saveRemoteParameters({{"remote", storage.path()}, {"password", obscureSecret("correct horse")}}, remotes.front());
    ProviderContract suite(
        [&](const QString& folder, SymlinkMode) -> std::unique_ptr<SyncProvider> {
            return std::make_unique<RcloneProvider>(rcloneEndpoint("vault", folder), remotes, 4);
        },
        kRcloneContractCapabilities, [&] { return std::make_unique<LibraryTree>("vault", remotes); });
    int failures = QTest::qExec(&suite, argc, argv);
    deleteKeychainItem(remoteKeychainQuery(remotes.front()));
    // The cases' base folders lie on disk under encrypted names only.
    const QStringList onDisk = QDir(storage.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (onDisk.isEmpty() || !onDisk.filter(QStringLiteral("case-")).isEmpty()) {
        qWarning("the storage folder holds plain names: %s", qPrintable(onDisk.join(u' ')));
        ++failures;
    }
    return failures;
}
