/*
 * Lists, names and reads the gzip-compressed JSON vector files of a folder. isVectorName is shared
 * by list and stem, so both agree on which names count.
 */
#include "vector_files.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>

namespace vectorfiles {
namespace {

constexpr std::string_view kSuffix = ".json.gz";

// The name must be longer than the suffix, so a file called just ".json.gz" is not a vector file.
bool isVectorName(const std::string& name) { return name.size() > kSuffix.size() && name.ends_with(kSuffix); }

}  // namespace

std::vector<std::string> list(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // Passing ec makes an unreadable or missing folder yield an empty list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.is_regular_file() && isVectorName(entry.path().filename().string()))
      files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string stem(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  if (isVectorName(name)) name.resize(name.size() - kSuffix.size());
  return name;
}

bool readGzip(const std::string& path, std::string& out) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return false;
  char buffer[1 << 16];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  // gzread returns 0 at the end of the data and a negative value on error, so only a clean end
  // counts as success; on failure out may still hold the part already read.
  const bool ok = n == 0;
  gzclose(file);
  return ok;
}

}  // namespace vectorfiles
