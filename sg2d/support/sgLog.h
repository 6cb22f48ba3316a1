// Engine console log.
#pragma once

namespace sg2d {

// Longest formatted message, terminator included, is kMaxLogLength + 1 bytes.
constexpr int kMaxLogLength = 16384;

// Writes "Sg2d: ", the printf-style message (cut at 16384 bytes) and a newline to standard output.
void sgLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Trace lines: the same form as sgLog, written only while verbose logging is on (a program's --verbose).
// Warnings and errors use sgLog and are always written.
void sgLogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void sgSetVerboseLogging(bool on);
bool sgVerboseLogging();

// Writes the text and a newline to standard output.
void sgPrintLine(const char* text);

}  // namespace sg2d
