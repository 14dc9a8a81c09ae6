// The provider contract on a folder of a local remote reached through the rclone library.

#include "ProviderContract.h"
#include "RcloneRemotesFixture.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The library neither records nor follows links and applies no permission bits; a folder in
    // a file's way is refused with the library's own error, and a folder removal lists the whole
    // tree, so sub-folders holding nothing but junk go with it.
    ordel::test::ProviderContract suite(
        [](const QString& folder, ordel::SymlinkMode) -> std::unique_ptr<ordel::SyncProvider> {
            return std::make_unique<ordel::RcloneProvider>(ordel::test::rcloneEndpoint("disk", folder),
                                                           std::vector{ordel::test::rcloneRemote("disk", "local")}, 4);
        },
        {.trash = false,
         .symbolicLinks = false,
         .followsLikeLocalDisk = false,
         .permissions = false,
         .clearsFoldersInTheWay = false,
         .removesSubfolders = true});
    return QTest::qExec(&suite, argc, argv);
}
