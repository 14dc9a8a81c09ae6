#pragma once

// Debian's `rclone serve sftp` as a real SFTP peer on loopback, with a host key of its own.

#include "SshKeys.h"
#include "WebdavServer.h"

#include <QTemporaryDir>

namespace ordel::test {

/// `rclone serve sftp` over a folder on 127.0.0.1, with a password login.
class RcloneSftpServer {
public:
    explicit RcloneSftpServer(const QString& folder, int port = freeLoopbackPort())
        : keyMade_(generateSshKey(keys_.filePath("host"), "ed25519")),
          process_("rclone",
                   {"serve", "sftp", "-q", "--addr", QString("127.0.0.1:%1").arg(port), "--key", keys_.filePath("host"),
                    "--user", user(), "--pass", password(), folder},
                   port)
    {
    }

    bool accepts() const { return keyMade_ && process_.accepts(); }
    int port() const { return process_.port(); }
    void pause() { process_.pause(); }
    void kill() { process_.kill(); }
    static QString user() { return "carol"; }
    static QString password() { return "sftp secret"; }
    /// The host key as the "host_keys" parameter pins it ("type base64").
    QString hostKey() const { return publicKeyLine(keys_.filePath("host")).section(' ', 0, 1); }

private:
    QTemporaryDir keys_;
    bool keyMade_;
    LoopbackProcess process_;
};

} // namespace ordel::test
