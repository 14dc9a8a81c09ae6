/*
 * Finds the rclone shared library, loads it and fills a table of function pointers from it.
 * Loading happens on the first call of `get`, and its outcome, good or bad, is kept for the rest
 * of the process. The table is handed out only when each entry point was found, so callers may use
 * the pointers without testing them for null.
 */
#include "rclone/RcloneLibrary.h"

#include "model/Texts.h"
#include "rclone/RcloneError.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <optional>

namespace ordel {

namespace {

constexpr auto kLibraryName = "libordelrclone.so";

// Holds either a complete library and an empty `failure`, or no library and the loader's
// explanation.
struct LoadResult {
    std::optional<RcloneLibrary> library;
    QString failure;
};

// The pointer type is taken from the member passed in, so each symbol is cast to the signature
// declared in the shim header. `dlerror` describes the latest failure and clears it, so it is read
// at once.
template <typename Function>
bool resolve(void* handle, Function& function, const char* name, QString& failure) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        failure = QString::fromUtf8(dlerror());
    return function != nullptr;
}

LoadResult load() {
    const QByteArray path = RcloneLibrary::location().toUtf8();
    // The Go runtime cannot be unloaded: the handle stays open for the life of the process.
    void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {std::nullopt, QString::fromUtf8(dlerror())};
    RcloneLibrary library;
    QString failure;
    // The chain stops at the first missing symbol, so `failure` names that one and is not
    // overwritten by later lookups.
    const bool complete = resolve(handle, library.initialize, "RcloneInitialize", failure) &&
                          resolve(handle, library.rpc, "RcloneRPC", failure) &&
                          resolve(handle, library.callStart, "OrdelCallStart", failure) &&
                          resolve(handle, library.callWait, "OrdelCallWait", failure) &&
                          resolve(handle, library.freeString, "RcloneFreeString", failure) &&
                          resolve(handle, library.readConfig, "OrdelReadConfig", failure) &&
                          resolve(handle, library.openRead, "OrdelOpenRead", failure) &&
                          resolve(handle, library.read, "OrdelRead", failure) &&
                          resolve(handle, library.openWrite, "OrdelOpenWrite", failure) &&
                          resolve(handle, library.openCreate, "OrdelOpenCreate", failure) &&
                          resolve(handle, library.write, "OrdelWrite", failure) &&
                          resolve(handle, library.commit, "OrdelCommit", failure) &&
                          resolve(handle, library.close, "OrdelClose", failure) &&
                          resolve(handle, library.cancel, "OrdelCancel", failure) &&
                          resolve(handle, library.listStart, "OrdelListStart", failure) &&
                          resolve(handle, library.listCount, "OrdelListCount", failure) &&
                          resolve(handle, library.listWait, "OrdelListWait", failure);
    if (!complete)
        return {std::nullopt, failure};
    return {library, {}};
}

} // namespace

QString RcloneLibrary::location() {
    const QString configured = qEnvironmentVariable("ORDEL_RCLONE_LIBRARY");
    if (!configured.isEmpty())
        return configured;
    // The link is resolved to the real executable and its last path part is dropped:
    // "/opt/app/bin/run" gives "/opt/app/bin", to which the library's name is added.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2) + u'/' +
           QLatin1String(kLibraryName);
}

const RcloneLibrary& RcloneLibrary::get() {
    // The initialization of a local static is thread-safe, so concurrent first callers share one
    // load. `load` reports failure by value instead of throwing, so a failure is kept as well and
    // later calls throw again without another attempt.
    static const LoadResult loaded = load();
    if (!loaded.library)
        throw RcloneError(localized("rclone.library.missing %@ %@", {location(), loaded.failure}));
    return *loaded.library;
}

QString RcloneLibrary::take(char* text) const {
    if (!text)
        return {};
    QString result = QString::fromUtf8(text);
    // The string was allocated by the library and must be released by its own function. The
    // caller's pointer is invalid after this.
    freeString(text);
    return result;
}

} // namespace ordel
