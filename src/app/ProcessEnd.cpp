/*
 * Flushes every open stdio output stream first, since `_Exit` need not.
 */
#include "app/ProcessEnd.h"

#include <cstdio>
#include <cstdlib>

namespace ordel {

void endProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace ordel
