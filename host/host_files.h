// The host's file access: bounded whole-file reads and atomic writes. Kept behind these few
// functions so that the engine's file utilities can take over the reading later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

enum class ReadStatus { kOk, kMissing, kTooLarge, kFailed };

// Reads the whole file into `data`, through the engine's reader: only "no such file" is kMissing, a file
// larger than maxSize is refused before anything is read, and a pipe in its place never holds the read.
// `error` (optional) says why on failure.
ReadStatus readWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& data,
                         std::string* error = nullptr);

// Writes `size` bytes to a temporary file beside `path`, flushes it to disk and renames it over
// `path`, so that `path` holds either its old content or the whole new one. False with a reason
// otherwise; the temporary file is removed.
bool writeFileAtomic(const std::string& path, const void* data, size_t size, std::string* error = nullptr);

// Like writeFileAtomic, but never replaces an existing file: writes the data once and gives it
// the first of the names pathFor(0) .. pathFor(attempts - 1) that does not exist yet (all in one
// folder). The name taken goes to *chosen. False with a reason when none was free or the write
// failed.
bool createFileAtomicFirstFree(const std::function<std::string(int)>& pathFor, int attempts, const void* data,
                               size_t size, std::string* chosen, std::string* error = nullptr);

}  // namespace host
