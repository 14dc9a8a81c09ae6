// The provider contract on a folder of a local remote reached through the rclone library.

#include "ProviderContract.h"
#include "RcloneRemotesFixture.h"

#include <QCoreApplication>
#include <QTest>

namespace {

/// The contract's cases that hold for every backend. Left out, because this backend does
/// otherwise by design: links (the library neither records nor follows them), permission bits
/// (not applied), the clearing of folders in the way of a file (the library refuses with its
/// own error), junk-named sub-folders (empty sub-folders are removed with their folder), and
/// FIFOs (left to the library).
const QStringList kSharedCases{
    "scansLinksByMode:skip leaves every link out",
    "concurrentWritesToOnePathLeaveOneWholeFile",
    "sizeMismatchLeavesTargetUnchanged",
    "removeDirectory:only junk files",
    "removeDirectory:junk and a real file",
    "removeDirectory:empty",
    "contentHash",
    "readStreamDeliversContentLazily",
    "moveToTrashUsesFreedesktopTrash",
    "decomposedNamesRoundTrip",
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ordel::test::ProviderContract suite(
        [](const QString& folder, ordel::SymlinkMode) -> std::unique_ptr<ordel::SyncProvider> {
            return std::make_unique<ordel::RcloneProvider>(ordel::test::rcloneEndpoint("disk", folder),
                                                           std::vector{ordel::test::rcloneRemote("disk", "local")}, 4);
        },
        {.trash = false, .symbolicLinks = false});
    QStringList arguments = app.arguments();
    if (arguments.size() == 1)
        arguments += kSharedCases;
    return QTest::qExec(&suite, arguments);
}
