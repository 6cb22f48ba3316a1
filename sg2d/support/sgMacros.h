// Shared macros of the engine support library.
#pragma once

namespace sg2d {

// Stops the process with the condition text, the function and the source line.
[[noreturn]] void sgFatalAssert(const char* text, const char* function, const char* file, int line);

}  // namespace sg2d

// Guards a contract that only a programming error breaks.
#define SG_FATAL_ASSERT(cond, text)                                            \
    do {                                                                       \
        if (!(cond)) ::sg2d::sgFatalAssert((text), __func__, __FILE__, __LINE__); \
    } while (0)

#define SG_SAFE_RELEASE(p)       \
    do {                         \
        if (p) (p)->release();   \
    } while (0)
#define SG_SAFE_RELEASE_NULL(p)  \
    do {                         \
        if (p) {                 \
            (p)->release();      \
            (p) = nullptr;       \
        }                        \
    } while (0)
#define SG_SAFE_RETAIN(p)        \
    do {                         \
        if (p) (p)->retain();    \
    } while (0)
