#include "model/ConfigService.h"

#include "model/JsonReader.h"
#include "model/JsonWriter.h"
#include "model/PrivateFile.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace ordel {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
const QString kBackupPrefix = QStringLiteral("config.unreadable-");

// 2026-03-14T09-26-53Z: an internet date-time whose colons would trouble file names.
QString backupName(const QDateTime& now) {
    return kBackupPrefix + dateText(now).replace(QLatin1Char(':'), QLatin1Char('-')) + QStringLiteral(".json");
}

// A dangling link is a file that is there but cannot be read: never replaced by defaults.
bool entryExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

ConfigService& ConfigService::shared() {
    static ConfigService service;
    return service;
}

QString ConfigService::defaultConfigDir() {
    return QDir::homePath() + QStringLiteral("/.config/ordel");
}

ConfigService::ConfigService(QString configDir, Clock clock)
    : configDir_(std::move(configDir)), clock_(std::move(clock)) {}

QString ConfigService::configFilePath() const {
    return configDir_ + QStringLiteral("/config.json");
}

OrdelConfig ConfigService::load() {
    std::lock_guard lock(mutex_);
    makeFolder(configDir_, kFolderMode);
    // No write runs while this one operation does: a temporary file left now is from a save
    // that never ended.
    removeUnfinishedWrites(configFilePath());
    if (entryExists(configFilePath())) {
        const QByteArray content = readWholeFile(configFilePath());
        OrdelConfig config = OrdelConfig::fromJson(parseJsonObject(content));
        currentConfig_ = config;
        return config;
    }
    const OrdelConfig defaults;
    saveLocked(defaults);
    return defaults;
}

void ConfigService::save(const OrdelConfig& config) {
    std::lock_guard lock(mutex_);
    saveLocked(config);
}

void ConfigService::saveLocked(const OrdelConfig& config) {
    const QByteArray content = writeJson(config.toJson());
    writeFileAtomically(configFilePath(), content, kFileMode);
    // The modes are already right for what this store created; these calls also tighten a
    // folder or file made by someone else. Their failures change nothing about the save.
    ::chmod(QFile::encodeName(configDir_).constData(), kFolderMode);
    ::chmod(QFile::encodeName(configFilePath()).constData(), kFileMode);
    currentConfig_ = config;
}

std::optional<QString> ConfigService::backupUnreadableFile() {
    std::lock_guard lock(mutex_);
    QByteArray content;
    try {
        content = readWholeFile(QFileInfo(configFilePath()).canonicalFilePath());
    } catch (const FileError&) {
        return std::nullopt;
    }
    if (std::optional<QString> earlier = identicalBackup(content))
        return earlier;
    const QString path = configDir_ + QLatin1Char('/') + backupName(clock_());
    try {
        writeNewFile(path, content, kFileMode);
    } catch (const FileError&) {
        return std::nullopt;
    }
    return path;
}

std::optional<QString> ConfigService::identicalBackup(const QByteArray& content) const {
    const QStringList names = QDir(configDir_).entryList({kBackupPrefix + QLatin1Char('*')},
                                                         QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString path = configDir_ + QLatin1Char('/') + name;
        try {
            if (readWholeFile(path) == content)
                return path;
        } catch (const FileError&) {
            // An unreadable earlier copy is simply not the same one.
        }
    }
    return std::nullopt;
}

std::optional<OrdelConfig> ConfigService::currentConfig() const {
    std::lock_guard lock(mutex_);
    return currentConfig_;
}

} // namespace ordel
