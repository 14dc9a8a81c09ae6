#pragma once

namespace ordel {

/// Ends the process after `main`'s own teardown, without destroying static objects: checks of
/// volumes and mounts run on detached threads (see runInBackground), and one may still be
/// inside a slow file system call, using tables that the static teardown would free under it.
/// Standard streams are flushed first.
[[noreturn]] void endProcess(int status);

} // namespace ordel
