// Scans a folder with the local backend and prints what it found, one line per item:
// "entry PATH" and "incomplete PATH". Tests run it as an unprivileged user.
#include "providers/LocalProvider.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    ordel::LocalProvider provider(QString::fromLocal8Bit(argv[1]), ordel::SymlinkMode::skip, 2);
    QTextStream out(stdout);
    for (const ordel::FileEntry& entry : provider.scan(QString(), {}))
        out << "entry " << entry.relativePath << '\n';
    for (const QString& path : provider.incompletePaths())
        out << "incomplete " << path << '\n';
    return 0;
}
