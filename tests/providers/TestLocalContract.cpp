/*
 * Runs the shared provider suite against the local backend, giving it a factory for LocalProvider
 * and the extra features that backend offers.
 */
#include "ProviderContract.h"

#include "providers/LocalProvider.h"

#include <QCoreApplication>
#include <QTest>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ordel::test::ProviderContract suite(
        [](const QString& folder, ordel::SymlinkMode mode) {
            return std::make_unique<ordel::LocalProvider>(folder, mode, 4);
        },
        {.trash = true, .symbolicLinks = true});
    return QTest::qExec(&suite, argc, argv);
}
