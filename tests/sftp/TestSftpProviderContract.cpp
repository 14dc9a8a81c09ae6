// The provider contract suite, run on SFTPProvider against a real sshd on loopback.
#include "ProviderContract.h"
#include "SftpFixture.h"

#include "sftp/HostKeyTrust.h"
#include "sftp/SFTPProvider.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    using namespace ordel;
    QCoreApplication app(argc, argv);
    test::SftpFixture fixture;
    if (!fixture.isRunning())
        qFatal("sshd did not start: %s", qPrintable(fixture.server().errorText()));
    // The suite gives every case a home of its own, without our known_hosts: the test user
    // accepts the one key of this server.
    HostKeyTrust::shared().setPrompter(std::make_shared<test::ScriptedHostKeyPrompter>(true));
    const bool asRoot = ::geteuid() == 0;
    test::ProviderContract suite(
        [&](const QString& folder, SymlinkMode mode) {
            Endpoint endpoint = fixture.endpoint(folder);
            // The suite prepares its folders as the user running the tests; log in as that user.
            if (asRoot)
                endpoint.sftpUsername = QStringLiteral("root");
            return std::make_unique<SFTPProvider>(endpoint, mode, 4);
        },
        {.trash = false, .symbolicLinks = true, .followsLikeLocalDisk = false});
    return QTest::qExec(&suite, argc, argv);
}
