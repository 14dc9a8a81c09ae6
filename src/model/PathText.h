#pragma once

#include <QString>

namespace ordel {

/// A leading "~" (alone or before "/") replaced by the home folder; other texts unchanged.
QString expandingTildeInPath(const QString& path);
/// "." components, doubled and trailing "/" removed, ".." resolved against the component
/// before it (a ".." at the root stays at the root; a leading ".." of a relative path stays).
QString standardizedPath(const QString& path);
/// The form in which endpoint paths, mount origins and share folders are compared:
/// tilde expanded, then standardised.
QString normalizedPath(const QString& path);

} // namespace ordel
