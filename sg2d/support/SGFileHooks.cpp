/*
 * Keeps one process-wide copy of the file hooks, replaced whole by each set call.
 */
#include "SGFileHooks.h"

namespace sg2d {

namespace {
// Every hook stays null until sgSetFileHooks is first called.
SGFileHooks g_hooks;
}

void sgSetFileHooks(const SGFileHooks& hooks) {
    g_hooks = hooks;
}

const SGFileHooks& sgGetFileHooks() {
    return g_hooks;
}

}  // namespace sg2d
