// The provider contract on a WebDAV remote: Debian's `rclone serve webdav` over a folder on
// loopback, reached as vendor owncloud. That server ignores the time a client sends with an
// upload, so times are the one thing not checked here.

#include "RcloneContractCapabilities.h"
#include "RcloneLibraryTree.h"
#include "RcloneRemotesFixture.h"
#include "TestHome.h"
#include "WebdavServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace ordel;
using namespace ordel::test;

namespace {

ContractCapabilities webdavCapabilities() {
    ContractCapabilities capabilities = kRcloneContractCapabilities;
    capabilities.keepsModificationTimes = false;
    return capabilities;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestHome home;
    QTemporaryDir served;
    WebdavServer server(served.path());
    if (!server.accepts()) {
        qWarning("rclone serve webdav did not start");
        return 1;
    }
    const std::vector remotes{rcloneRemote("dav", "webdav")};
    saveRemoteParameters({{"url", server.url()}, {"vendor", "owncloud"}}, remotes.front());
    ProviderContract suite(
        [&](const QString& folder, SymlinkMode) -> std::unique_ptr<SyncProvider> {
            return std::make_unique<RcloneProvider>(rcloneEndpoint("dav", folder), remotes, 4);
        },
        webdavCapabilities(), [&] { return std::make_unique<LibraryTree>("dav", remotes); });
    const int failures = QTest::qExec(&suite, argc, argv);
    deleteKeychainItem(remoteKeychainQuery(remotes.front()));
    return failures;
}
