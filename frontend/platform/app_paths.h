// Where the application's files live: the bundle of built assets (read-only) and the user's
// Documents folder (replays, save states, the custom layout).
#pragma once

#include <string>
#include <vector>

// Newly allocated (malloc) paths that the caller frees; null for a null name. The name is
// appended as one path component; "" yields the folder itself.
// The bundle folder is the one the ROM loader uses (setBundleRomDir in rom_path.h).
char* getBundleFilePath(const char* name);
char* getDocumentsFilePath(const char* name);
// Replays live in Documents: the same as getDocumentsFilePath.
char* getReplayFilePath(const char* name);

// The same paths as std::string, for C++ callers.
std::string bundleFilePath(const std::string& name);
std::string documentsFilePath(const std::string& name);

// Null or "" returns to the default: $XDG_DATA_HOME/corvane/Documents (an absolute
// XDG_DATA_HOME only), else ~/.local/share/corvane/Documents. Thread-safe.
void setDocumentsDir(const char* dir);
std::string getDocumentsDir();
// Creates the Documents folder and its parents (mode 0700 for new ones). False with a reason
// when it cannot be made or is not a folder. The application calls it at start.
bool createDocumentsDir(std::string* error);

// File names (no folder) of the replays in Documents: regular files directly in the folder
// whose name ends in ".rec" (lower case). Sub-folders and symbolic links are not followed, so
// every name listed opens with getReplayFilePath. Sorted by name; empty when the folder cannot
// be read.
std::vector<std::string> listReplayFiles();
