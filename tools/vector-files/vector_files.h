// Folders of gzip-compressed JSON test vectors, shared by the CPU vector runners.
#pragma once

#include <string>
#include <vector>

namespace vectorfiles {

// The *.json.gz files of a folder, sorted by name; empty when the folder can't be read.
std::vector<std::string> list(const std::string& folder);

// The file name without ".json.gz": "…/dd cb __ 06.json.gz" -> "dd cb __ 06".
std::string stem(const std::string& path);

// Appends the decompressed contents of a gzip file; false when it can't be opened or decompressed.
bool readGzip(const std::string& path, std::string& out);

}  // namespace vectorfiles
