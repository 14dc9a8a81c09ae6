/*
 * Rejects an invalid or scheme-less URL, then starts a detached xdg-open with its percent-encoded
 * text.
 */
#include "platform/OpenUrl.h"

#include <QProcess>

namespace ordel {

bool openUrlInBackground(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace ordel
