#pragma once

#include <QLabel>
#include <QMap>
#include <QString>

class QWidget;

namespace ordel {

/// The remote name with its remote's type shown below, for lists of remotes.
QString remoteSubtitle(const QString& type, const QMap<QString, QString>& parameters);

} // namespace ordel
