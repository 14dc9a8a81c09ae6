#pragma once
// rclone configuration files written by the rclone command, as a user's machine has them.

#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace ordel::test {

inline QString runRclone(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("rclone"), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        qWarning() << "rclone" << arguments << process.readAllStandardError();
    QString output = QString::fromUtf8(process.readAllStandardOutput());
    if (output.endsWith(u'\n'))
        output.chop(1);
    return output;
}

/// A configuration of four remotes of several kinds, made by `rclone config create`.
inline void createRemotes(const QString& config) {
    const QStringList base{QStringLiteral("--config"), config, QStringLiteral("config"), QStringLiteral("create")};
    const QList<QStringList> remotes{
        {"dav", "webdav", "url=http://127.0.0.1:9/dav", "vendor=other", "user=me", "pass=secret"},
        {"box", "sftp", "host=127.0.0.1", "port=2222", "user=u", "pass=pw"},
        {"enc", "crypt", "remote=box:backup", "password=abc"},
        {"A10", "s3", "provider=Other", "access_key_id=AK", "secret_access_key=SK", "endpoint=http://x"},
    };
    for (const QStringList& remote : remotes)
        runRclone(base + remote + QStringList{QStringLiteral("--non-interactive")});
}

/// Encrypts the configuration with `password` through rclone's own menu, which reads the
/// password from a terminal only: `script` gives it one.
inline void encrypt(const QString& config, const QString& password) {
    const QStringList answers{QStringLiteral("s"), QStringLiteral("a"), password, password, QStringLiteral("q"),
                              QStringLiteral("q")};
    QString feed = QStringLiteral("(sleep 0.5");
    for (const QString& answer : answers)
        feed += QStringLiteral("; printf '%1\\n'; sleep 0.3").arg(answer);
    feed += QStringLiteral(")");
    QProcess process;
    process.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), feed + QStringLiteral(" | script -qc \"rclone --config '$0' config\" /dev/null"), config});
    QVERIFY(process.waitForFinished(30000));
}

} // namespace ordel::test
