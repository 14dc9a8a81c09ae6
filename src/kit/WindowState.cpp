#include "kit/WindowState.h"

#include "model/ConfigService.h"

#include <QCoreApplication>
#include <QHash>
#include <QSettings>
#include <QThreadPool>

#include <mutex>

namespace ordel {

namespace {

QString storeFile() { return ConfigService::defaultConfigDir() + QStringLiteral("/ordel.ini"); }

/// Values written and not yet in their file, by file and key, so a read finds what was last
/// written. Guarded by `mutex`.
struct Unwritten {
    std::mutex mutex;
    QHash<QString, QHash<QString, QVariant>> values;
};

Unwritten& unwritten() {
    // Never destroyed: the values still unwritten at quit are written after static objects go.
    static auto* values = new Unwritten;
    return *values;
}

/// Files are written on a thread of their own, one write after the other: a write ends with
/// a sync to the disk, which on a busy disk took the UI thread up to a second.
QThreadPool* writer() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        return created;
    }();
    return pool;
}

/// Puts the values unwritten so far into their files; a value written again meanwhile stays
/// for the next time.
void writeUnwritten() {
    Unwritten& pending = unwritten();
    QHash<QString, QHash<QString, QVariant>> batch;
    {
        std::lock_guard lock(pending.mutex);
        batch = pending.values;
    }
    for (auto file = batch.cbegin(); file != batch.cend(); ++file) {
        QSettings store(file.key(), QSettings::IniFormat);
        for (auto value = file->cbegin(); value != file->cend(); ++value)
            store.setValue(value.key(), value.value());
        store.sync();
    }
    std::lock_guard lock(pending.mutex);
    for (auto file = batch.cbegin(); file != batch.cend(); ++file) {
        QHash<QString, QVariant>& values = pending.values[file.key()];
        for (auto value = file->cbegin(); value != file->cend(); ++value)
            if (const auto current = values.constFind(value.key()); current != values.cend() && *current == value.value())
                values.erase(current);
        if (values.isEmpty())
            pending.values.remove(file.key());
    }
}

} // namespace

namespace windowstate {

QVariant read(const QString& name) {
    const QString file = storeFile();
    {
        Unwritten& pending = unwritten();
        std::lock_guard lock(pending.mutex);
        if (const auto values = pending.values.constFind(file); values != pending.values.cend())
            if (const auto value = values->constFind(name); value != values->cend())
                return *value;
    }
    return QSettings(file, QSettings::IniFormat).value(name);
}

void write(const QString& name, const QVariant& value) {
    // What is still unwritten when the program quits is written on the way out.
    static const bool writtenAtQuit = [] {
        qAddPostRoutine([] {
            writer()->waitForDone();
            writeUnwritten();
        });
        return true;
    }();
    Q_UNUSED(writtenAtQuit);
    {
        Unwritten& pending = unwritten();
        std::lock_guard lock(pending.mutex);
        pending.values[storeFile()].insert(name, value);
    }
    writer()->start(writeUnwritten);
}

} // namespace windowstate

} // namespace ordel
