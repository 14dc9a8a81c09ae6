#pragma once

#include <QUrl>

namespace ordel {

/// Hands the URL to the desktop's URL handler (xdg-open) without waiting for it; the URL is
/// passed as one argument, never through a shell. False when no handler could be started.
bool openUrlInBackground(const QUrl& url);

} // namespace ordel
