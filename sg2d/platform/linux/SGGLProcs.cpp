/*
 * Looks up a GL entry point by name through EGL, giving null for a null name.
 */
#include "SGGLProcs.h"

#include <EGL/egl.h>

namespace sg2d {

void* sgGLGetProcAddress(const char* name) {
    if (name == nullptr) return nullptr;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace sg2d
