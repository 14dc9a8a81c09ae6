#pragma once

#include "rclone/shim/ordel_rclone.h"

#include <QString>

namespace ordel {

/// The entry points of the rclone library, loaded once per process with dlopen from
/// ORDEL_RCLONE_LIBRARY or, without it, from beside the executable.
struct RcloneLibrary {
    decltype(&::RcloneInitialize) initialize = nullptr;
    decltype(&::RcloneRPC) rpc = nullptr;
    decltype(&::OrdelCallStart) callStart = nullptr;
    decltype(&::OrdelCallWait) callWait = nullptr;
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

    /// The loaded library; throws `RcloneError` (every time) when it cannot be loaded, so that
    /// only rclone endpoints fail without it.
    static const RcloneLibrary& get();

    /// Where the library is looked for.
    static QString location();

    /// Reads a library-owned string as UTF-8 (invalid sequences repaired) and releases it.
    QString take(char* text) const;
};

} // namespace ordel
