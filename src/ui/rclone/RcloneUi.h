#pragma once

#include <QLabel>
#include <QMap>
#include <QString>

class QWidget;

namespace ordel {

/// The localised text of a key that takes no values.
QString uiText(const char* key);

/// A label in the secondary colour that wraps.
QLabel* secondaryText(const QString& text, QWidget* parent = nullptr);

/// The remote name with its remote's type shown below, for lists of remotes.
QString remoteSubtitle(const QString& type, const QMap<QString, QString>& parameters);

} // namespace ordel
