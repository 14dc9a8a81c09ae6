// The provider contract on an encrypting remote over a local folder. What lies on disk is
// encrypted, so the suite prepares and inspects the base folder through the rclone library on
// the same remote, below the backend under test.

#include "RcloneContractCapabilities.h"
#include "RcloneLibraryTree.h"
#include "RcloneRemotesFixture.h"
#include "TestHome.h"

#include "rclone/RcloneBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace ordel;
using namespace ordel::test;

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
