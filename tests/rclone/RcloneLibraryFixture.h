#pragma once

// The built rclone library, loaded with dlopen as the program loads it, with small helpers
// around its entry points for the TestRcloneLibrary* tests.

#include "rclone/shim/ordel_rclone.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QtTest>

#include <dlfcn.h>

namespace ordel::test {

class RcloneLibrary {
public:
    /// The library named by ORDEL_RCLONE_LIBRARY, loaded and initialised once per process.
    static RcloneLibrary& instance()
    {
        static RcloneLibrary library;
        return library;
    }

    bool isLoaded() const { return handle_ != nullptr; }
    QString loadError() const { return loadError_; }

    decltype(&::RcloneRPC) rpc = nullptr;
    decltype(&::RcloneFreeString) freeString = nullptr;
    decltype(&::OrdelReadConfig) readConfig = nullptr;
    decltype(&::OrdelOpenRead) openRead = nullptr;
    decltype(&::OrdelRead) read = nullptr;
    decltype(&::OrdelOpenWrite) openWrite = nullptr;
    decltype(&::OrdelOpenCreate) openCreate = nullptr;
    decltype(&::OrdelWrite) write = nullptr;
    decltype(&::OrdelCommit) commit = nullptr;
    decltype(&::OrdelClose) close = nullptr;
    decltype(&::OrdelCancel) cancel = nullptr;
    decltype(&::OrdelListStart) listStart = nullptr;
    decltype(&::OrdelListCount) listCount = nullptr;
    decltype(&::OrdelListWait) listWait = nullptr;

    /// A returned string as text, released; a null string gives a null QString.
    QString take(char* text) const
    {
        if (!text)
            return {};
        QString result = QString::fromUtf8(text);
        freeString(text);
        return result;
    }

    struct Reply {
        int status = 0;
        QJsonObject json;
        QByteArray raw;
    };
    Reply call(const QString& method, const QJsonObject& input) const
    {
        return callRaw(method, QJsonDocument(input).toJson(QJsonDocument::Compact));
    }
    Reply callRaw(const QString& method, const QByteArray& input) const
    {
        RcloneRPCResult result = rpc(method.toUtf8().constData(), input.constData());
        Reply reply;
        reply.status = result.status;
        reply.raw = take(result.output).toUtf8();
        reply.json = QJsonDocument::fromJson(reply.raw).object();
        return reply;
    }

    /// Writes bytes to remote in one upload: opened, written in chunks of `chunkSize`, committed.
    /// Returns the first error text, or a null string.
    QString upload(const QString& fs, const QString& remote, const QByteArray& bytes, qint64 modTimeNs = 0,
                   bool announceSize = true, qsizetype chunkSize = 65536) const
    {
        int64_t handle = 0;
        QString error = take(openWrite(fs.toUtf8(), remote.toUtf8(), announceSize ? bytes.size() : -1,
                                       modTimeNs, &handle));
        if (!error.isNull())
            return error;
        for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
            error = take(write(handle, bytes.constData() + at, qMin(chunkSize, bytes.size() - at)));
            if (!error.isNull()) {
                close(handle);
                return error;
            }
        }
        return take(commit(handle));
    }

    /// Reads remote to its end with reads of `capacity` bytes; `error` receives a failure text.
    QByteArray download(const QString& fs, const QString& remote, QString* error, int64_t capacity = 262144) const
    {
        int64_t handle = 0;
        *error = take(openRead(fs.toUtf8(), remote.toUtf8(), &handle));
        if (!error->isNull())
            return {};
        QByteArray content, buffer(capacity, Qt::Uninitialized);
        for (;;) {
            char* readError = nullptr;
            const int64_t count = read(handle, buffer.data(), capacity, &readError);
            if (count < 0) {
                *error = take(readError);
                break;
            }
            if (count == 0)
                break;
            content.append(buffer.constData(), count);
        }
        close(handle);
        return content;
    }

    /// Runs a background listing to its end; `error` receives a failure text.
    QJsonArray listAll(const QString& fs, const QString& remote, QString* error, int concurrency = 4) const
    {
        int64_t handle = 0;
        *error = take(listStart(fs.toUtf8(), remote.toUtf8(), concurrency, &handle));
        if (!error->isNull())
            return {};
        char* json = nullptr;
        *error = take(listWait(handle, &json));
        return QJsonDocument::fromJson(take(json).toUtf8()).object().value("list").toArray();
    }

    /// The obscured form of a clear-text secret, as rclone's connection strings want it.
    QString obscure(const QString& clear) const
    {
        return call("core/obscure", {{"clear", clear}}).json.value("obscured").toString();
    }

private:
    RcloneLibrary()
    {
        const QByteArray path = qgetenv("ORDEL_RCLONE_LIBRARY");
        handle_ = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            loadError_ = QString::fromUtf8(dlerror());
            return;
        }
        resolve(rpc, "RcloneRPC");
        resolve(freeString, "RcloneFreeString");
        resolve(readConfig, "OrdelReadConfig");
        resolve(openRead, "OrdelOpenRead");
        resolve(read, "OrdelRead");
        resolve(openWrite, "OrdelOpenWrite");
        resolve(openCreate, "OrdelOpenCreate");
        resolve(write, "OrdelWrite");
        resolve(commit, "OrdelCommit");
        resolve(close, "OrdelClose");
        resolve(cancel, "OrdelCancel");
        resolve(listStart, "OrdelListStart");
        resolve(listCount, "OrdelListCount");
        resolve(listWait, "OrdelListWait");
        decltype(&::RcloneInitialize) initialize = nullptr;
        resolve(initialize, "RcloneInitialize");
        if (initialize)
            initialize();
    }

    template <typename Function>
    void resolve(Function& function, const char* name)
    {
        function = reinterpret_cast<Function>(dlsym(handle_, name));
        if (!function) {
            loadError_ += QStringLiteral("missing %1; ").arg(QLatin1String(name));
            handle_ = nullptr;
        }
    }

    void* handle_ = nullptr;
    QString loadError_;
};

/// Connection string of a local folder.
inline QString localFs(const QString& folder) { return QStringLiteral(":local:") + folder; }

/// The "Path" values of listing items.
inline QSet<QString> listedPaths(const QJsonArray& items)
{
    QSet<QString> paths;
    for (const auto& item : items)
        paths.insert(item.toObject().value("Path").toString());
    return paths;
}

/// The names in a folder, hidden ones included.
inline QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace ordel::test

#define ORDEL_REQUIRE_RCLONE_LIBRARY()                                                                             \
    QVERIFY2(ordel::test::RcloneLibrary::instance().isLoaded(),                                                    \
             qPrintable(ordel::test::RcloneLibrary::instance().loadError()))
