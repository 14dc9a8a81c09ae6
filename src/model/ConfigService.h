#pragma once

#include "model/OrdelConfig.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace ordel {

/// Owns the configuration file ~/.config/ordel/config.json: reads it, writes it atomically and
/// privately (folder 0700, file 0600), and keeps a copy of a file that cannot be decoded.
/// Failures are thrown as they come: `FileError` when the file system fails, `DecodingError`
/// when the file was read but holds no valid configuration (only that one calls for a backup),
/// `EncodingError` when a configuration has no stored form.
/// Guarded by mutex_: one operation at a time.
class ConfigService {
public:
    using Clock = std::function<QDateTime()>;

    static ConfigService& shared();
    /// The folder below the user's home folder as it is now.
    static QString defaultConfigDir();

    explicit ConfigService(QString configDir = defaultConfigDir(), Clock clock = &QDateTime::currentDateTimeUtc);

    QString configDir() const { return configDir_; }
    QString configFilePath() const;

    /// The stored configuration, or the default one, written first, when there is no file.
    /// Temporary files that a save cut short left behind are removed first.
    OrdelConfig load();
    void save(const OrdelConfig& config);
    /// Copies the present file aside as config.unreadable-<time>.json, reusing an earlier copy
    /// of the same content; the copy's path, or nothing when no copy could be made.
    std::optional<QString> backupUnreadableFile();

    /// The configuration last loaded or saved here.
    std::optional<OrdelConfig> currentConfig() const;

private:
    void saveLocked(const OrdelConfig& config);
    std::optional<QString> identicalBackup(const QByteArray& content) const;

    mutable std::mutex mutex_;
    const QString configDir_;
    const Clock clock_;
    std::optional<OrdelConfig> currentConfig_;
};

} // namespace ordel
