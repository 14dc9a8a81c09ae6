#pragma once

#include <QString>
#include <QTemporaryDir>

namespace ordel::test {

/// A private HOME (and XDG folders inside it) for the lifetime of the object;
/// the previous values come back when it is destroyed.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return dir_.path(); }
    /// A path below the home folder.
    QString file(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
    QByteArray savedHome_, savedConfig_, savedState_, savedData_;
};

/// Writes `content` to `path`, creating parent folders; fails the test on error.
void writeFile(const QString& path, const QByteArray& content);
QByteArray readFile(const QString& path);
/// The same on a path given as its stored bytes, for names that are not UTF-8; the parent
/// folder must exist. A file that cannot be read reads as "<missing>".
void writeRawFile(const QByteArray& path, const QByteArray& content);
QByteArray readRawFile(const QByteArray& path);

} // namespace ordel::test
