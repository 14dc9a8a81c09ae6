#include "kit/WindowState.h"

#include "model/ConfigService.h"

#include <QSettings>

namespace ordel {

namespace {

QSettings store() {
    return QSettings(ConfigService::defaultConfigDir() + QStringLiteral("/ordel.ini"), QSettings::IniFormat);
}

} // namespace

QVariant readWindowState(const WindowStateKey& key) { return store().value(key.name()); }

void writeWindowState(const WindowStateKey& key, const QVariant& value) { store().setValue(key.name(), value); }

} // namespace ordel
