/*
 * Gives a test its own HOME and the helpers that read and write its files. The constructor saves
 * four environment variables before it points HOME at the temporary folder and unsets the XDG
 * ones; the destructor puts the saved values back, so nested objects must end in reverse order.
 * The file helpers come as a pair for QString paths and a pair for paths given as raw bytes.
 */
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace ordel::test {

TestHome::TestHome()
    : savedHome_(qgetenv("HOME")), savedConfig_(qgetenv("XDG_CONFIG_HOME")),
      savedState_(qgetenv("XDG_STATE_HOME")), savedData_(qgetenv("XDG_DATA_HOME")) {
    qputenv("HOME", dir_.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_STATE_HOME");
    qunsetenv("XDG_DATA_HOME");
}

TestHome::~TestHome() {
    const auto restore = [](const char* name, const QByteArray& value) {
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing, so each comes back as it was.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("HOME", savedHome_);
    restore("XDG_CONFIG_HOME", savedConfig_);
    restore("XDG_STATE_HOME", savedState_);
    restore("XDG_DATA_HOME", savedData_);
}

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        QFAIL(qPrintable(QStringLiteral("cannot write %1").arg(path)));
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeRawFile(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) == content.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        QFAIL(qPrintable(QStringLiteral("cannot write %1").arg(QString::fromLatin1(path.toPercentEncoding("/")))));
}

QByteArray readRawFile(const QByteArray& path) {
    QFile file;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // Once this open succeeds the QFile owns the descriptor and closes it on return; after a
    // failure it is closed by hand.
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return "<missing>";
    }
    return file.readAll();
}

} // namespace ordel::test
