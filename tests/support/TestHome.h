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

} // namespace ordel::test
