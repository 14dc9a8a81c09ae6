// The provider contract on a folder of a local remote reached through the rclone library.

#include "RcloneContractCapabilities.h"
#include "RcloneRemotesFixture.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ordel::test::ProviderContract suite(
        [](const QString& folder, ordel::SymlinkMode) -> std::unique_ptr<ordel::SyncProvider> {
            return std::make_unique<ordel::RcloneProvider>(ordel::test::rcloneEndpoint("disk", folder),
                                                           std::vector{ordel::test::rcloneRemote("disk", "local")}, 4);
        },
        ordel::test::kRcloneContractCapabilities);
    return QTest::qExec(&suite, argc, argv);
}
