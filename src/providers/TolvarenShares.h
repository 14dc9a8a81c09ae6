#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace ordel::TolvarenShares {

// The sibling application that mounts network shares for the user. Its share list is read
// afresh on every call and never written.

struct Config {
    struct Share {
        QString name;
        /// The folder under which the share appears as `mountPoint` + "/" + `name` (may begin with "~").
        QString mountPoint;
    };
    struct Server {
        QString name;
        QString hostname;
        QList<Share> shares;
    };
    QList<Server> servers;
};

/// ".config/tolvaren/config.json" in the home folder, or none when it cannot be read or is
/// not of the expected form (every key required).
std::optional<Config> readConfig();

/// The sibling's server and share names for a recorded origin whose share folder holds `path`.
std::optional<std::pair<QString, QString>> originOfMount(const QString& server, const QString& share,
                                                         const QString& path);

/// Asks the sibling application to mount the share ("tolvaren://mount?server=…&share=…"),
/// through the desktop's URL handler; nothing is awaited.
void requestMount(const QString& server, const QString& share);

} // namespace ordel::TolvarenShares
