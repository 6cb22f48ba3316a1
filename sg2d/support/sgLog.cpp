/*
 * Formats printf-style messages into a fixed buffer and writes them to standard output behind an
 * "Sg2d: " prefix. sgLogDebug drops its lines unless the atomic verbose flag is set. sgFatalAssert
 * instead writes to standard error and aborts.
 */
#include "sgLog.h"
#include "sgMacros.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace sg2d {

namespace {
std::atomic<bool> g_verbose{false};

void writeLine(const char* format, va_list args) {
    char buffer[kMaxLogLength + 1] = {};
    // The size passed is kMaxLogLength, so at most 16383 characters are kept and longer messages
    // are cut.
    vsnprintf(buffer, kMaxLogLength, format, args);
    // One write per line so lines from several threads do not interleave.
    printf("Sg2d: %s\n", buffer);
    fflush(stdout);
}
}  // namespace

void sgLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeLine(format, args);
    va_end(args);
}

void sgLogDebug(const char* format, ...) {
    if (!g_verbose.load(std::memory_order_relaxed)) return;
    va_list args;
    va_start(args, format);
    writeLine(format, args);
    va_end(args);
}

void sgSetVerboseLogging(bool on) { g_verbose.store(on); }
bool sgVerboseLogging() { return g_verbose.load(); }

void sgPrintLine(const char* text) {
    printf("%s\n", text ? text : "");
}

void sgFatalAssert(const char* text, const char* function, const char* file, int line) {
    fprintf(stderr, "Assertion failed: %s, function %s, file %s, line %d.\n", text, function, file, line);
    fflush(stderr);
    abort();
}

}  // namespace sg2d
