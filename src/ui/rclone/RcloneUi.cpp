/*
 * Joins a type's display name and the summary of its parameters with a dot, or gives the name
 * alone when the summary is empty.
 */
#include "ui/rclone/RcloneUi.h"

#include "kit/Theme.h"
#include "model/OrdelConfig.h"
#include "model/Texts.h"

namespace ordel {

QString remoteSubtitle(const QString& type, const QMap<QString, QString>& parameters) {
    const QString display = RcloneRemote::typeDisplayName(type);
    const QString summary = RcloneRemote::summary(type, parameters);
    return summary.isEmpty() ? display : display + QStringLiteral(" · ") + summary;
}

} // namespace ordel
