#pragma once

#include "model/OrdelConfig.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace ordel {

/// A remote's parameters in rclone's own names ("host", "user", "pass", "remote" ...).
using RcloneParameters = QMap<QString, QString>;
/// Gives the parameters of a configured remote; may throw.
using RcloneParameterSource = std::function<RcloneParameters(const RcloneRemote&)>;

/// ":type,name='value',…:path" with the parameters in name order and single quotes doubled;
/// ":type:path" without parameters.
QString rcloneConnectionString(const QString& type, const RcloneParameters& parameters, const QString& path);

/// Options every remote of the type gets, whatever is stored.
RcloneParameters forcedParameters(const QString& type);

/// Whether a parameter name can be written into a connection string as it stands.
bool isValidParameterName(const QString& name);

/// Why a remote of a type the rclone library was built without cannot be used.
QString unsupportedRcloneTypeText(const QString& type);

/// The self-contained connection string of the remote named `name` with `path` on it,
/// following the "remote" parameter of wrapping remotes, with parameters from `parameters`.
/// Throws `RcloneError` for a missing remote, a loop, a connection string smuggled into a value,
/// a malformed parameter name or a type the library lacks (asking the library, which blocks on
/// the first call); a parameter source's failure passes unchanged.
QString resolveRemoteUsing(const QString& name, const QString& path, const std::vector<RcloneRemote>& remotes,
                           const RcloneParameterSource& parameters, const QSet<QString>& visited = {});

/// The names of the remotes the parameters refer to ("remote" and the words of "upstreams").
QSet<QString> referencedRemotes(const RcloneParameters& parameters);

/// The first remote with exactly this name, or null.
const RcloneRemote* findRemote(const std::vector<RcloneRemote>& remotes, const QString& name);

} // namespace ordel
