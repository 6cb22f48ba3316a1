/*
 * Holds the ROM folder under a lock, defaulting to the build's bundle folder, and returns malloc'd
 * copies of it or of paths inside it.
 */
#include "rom_path.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#ifndef CORVANE_BUNDLE_DIR
#define CORVANE_BUNDLE_DIR "bundle"
#endif

namespace {
std::mutex g_lock;
std::string& romDir() {
  static std::string dir = CORVANE_BUNDLE_DIR;
  return dir;
}

char* dupString(const std::string& s) {
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (out) std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}
}  // namespace

void setBundleRomDir(const char* dir) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Null or empty restores the default rather than leaving the folder blank.
  romDir() = (dir && *dir) ? dir : CORVANE_BUNDLE_DIR;
}

char* getBundleRomDir() {
  std::lock_guard<std::mutex> lock(g_lock);
  return dupString(romDir());
}

char* getBundleRomPath(const char* name) {
  if (!name) return nullptr;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    path = romDir();
  }
  // A slash goes in only when missing: "roms" and "roms/" both give "roms/a.bin".
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return dupString(path);
}
