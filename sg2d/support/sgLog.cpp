#include "sgLog.h"
#include "sgMacros.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace sg2d {

void sgLog(const char* format, ...) {
    char buffer[kMaxLogLength + 1] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, kMaxLogLength, format, args);
    va_end(args);
    // One write per line so lines from several threads do not interleave.
    printf("Sg2d: %s\n", buffer);
    fflush(stdout);
}

void sgPrintLine(const char* text) {
    printf("%s\n", text ? text : "");
}

void sgFatalAssert(const char* text, const char* function, const char* file, int line) {
    fprintf(stderr, "Assertion failed: %s, function %s, file %s, line %d.\n", text, function, file, line);
    fflush(stderr);
    abort();
}

}  // namespace sg2d
