#pragma once

#include "rclone/RcloneBridge.h"
#include "rclone/RcloneResolution.h"

#include <QString>

#include <optional>
#include <vector>

namespace ordel {

/// Reading the remotes of an existing rclone configuration file for import. Stateless.
namespace RcloneConfigImport {

/// One remote defined in the file: its section name, its "type" and every other key as written.
struct Candidate {
    QString name;
    QString type;
    RcloneParameters parameters;
    bool operator==(const Candidate&) const = default;
};

/// What the first meaningful line of a file says about its encryption.
enum class Encryption { plain, encrypted, unsupported };

/// The encryption of the file at `path`. A file that cannot be read, or is not UTF-8, reads as
/// plain (reading it then reports the real problem). Blank and comment lines are skipped;
/// line ends may be LF or CRLF.
Encryption encryption(const QString& path);

/// The remotes of the file, sorted by name as a file browser sorts. Blocks on the file and the
/// rclone library: call it off the UI thread. Throws `RcloneError`: a missing file, an
/// encryption we cannot read, and the wrong-password message for a failed decryption.
std::vector<Candidate> parseRcloneConfig(const QString& path, const QString& password);

/// The candidates of a decoded file, without sections that have no type, sorted by name.
std::vector<Candidate> candidatesOf(const RcloneConfig& config);

/// The remote the parameters wrap: the part of "remote" before its first colon, when the
/// colon is there and not first.
std::optional<QString> wrappedRemoteName(const RcloneParameters& parameters);

} // namespace RcloneConfigImport

/// File-browser order: letter case ignored, digit runs compared by value.
bool standardNameLess(const QString& a, const QString& b);

} // namespace ordel
