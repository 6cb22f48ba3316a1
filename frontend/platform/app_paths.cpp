/*
 * Finds the bundle and Documents folders and builds file paths inside them. Documents is an
 * override kept under a mutex, or else it is derived on each call from XDG_DATA_HOME, HOME or the
 * password database. Path builders join one component with appendComponent, and the C variants
 * copy the result into malloc'd memory. createDocumentsDir and listReplayFiles act on whatever
 * folder getDocumentsDir returns at that moment.
 */
#include "app_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "rom_path.h"

namespace {

// Guards g_documentsOverride, whose empty value means no override.
std::mutex g_lock;
std::string g_documentsOverride;

char* dupString(const std::string& s) {
  char* out = static_cast<char*>(std::malloc(s.size() + 1));
  if (out) std::memcpy(out, s.c_str(), s.size() + 1);
  return out;
}

std::string defaultDocumentsDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = getpwuid(getuid());
      // With neither HOME nor a password entry, the folder becomes
      // /tmp/.local/share/corvane/Documents.
      home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
    }
    base = std::string(home) + "/.local/share";
  }
  return base + "/corvane/Documents";
}

// "folder" + "/" + name, without doubling slashes; "" gives the folder.
std::string appendComponent(std::string dir, const char* name) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  while (*name == '/') ++name;
  if (!*name) return dir;
  // For example, ("/a//", "/b") gives "/a/b", and ("/", "x") keeps the root's single slash and
  // gives "/x".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + name;
}

std::string bundleDir() {
  char* d = getBundleRomDir();
  // A null folder from getBundleRomDir becomes "".
  std::string s = d ? d : "";
  std::free(d);
  return s;
}

}  // namespace

std::string getDocumentsDir() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_documentsOverride.empty() ? defaultDocumentsDir() : g_documentsOverride;
}

void setDocumentsDir(const char* dir) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_documentsOverride = dir ? dir : "";
}

std::string bundleFilePath(const std::string& name) { return appendComponent(bundleDir(), name.c_str()); }
std::string documentsFilePath(const std::string& name) { return appendComponent(getDocumentsDir(), name.c_str()); }

char* getBundleFilePath(const char* name) { return name ? dupString(bundleFilePath(name)) : nullptr; }
char* getDocumentsFilePath(const char* name) { return name ? dupString(documentsFilePath(name)) : nullptr; }
char* getReplayFilePath(const char* name) { return getDocumentsFilePath(name); }

bool createDocumentsDir(std::string* error) {
  const std::string dir = getDocumentsDir();
  // Each missing ancestor in turn, like mkdir -p.
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    // For "/home/u/D", mkdir runs on "/home", "/home/u" and "/home/u/D". pos starts at 1, so the
    // root "/" alone is never tried.
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    // EEXIST passes even when a file is in the way; the stat below catches that for the last
    // component.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      if (error) *error = "cannot create " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = dir + " is not a folder";
    return false;
  }
  return true;
}

std::vector<std::string> listReplayFiles() {
  std::vector<std::string> out;
  const std::string dir = getDocumentsDir();
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return out;
  DIR* d = fdopendir(dfd);
  if (!d) {
    close(dfd);
    return out;
  }
  while (const dirent* e = readdir(d)) {
    const size_t len = std::strlen(e->d_name);
    // ".rec" alone is a hidden file without an extension, not a replay.
    if (len <= 4 || std::strcmp(e->d_name + len - 4, ".rec") != 0) continue;
    struct stat st {};
    // fstatat works relative to the opened folder and does not follow links, so a symbolic link to
    // a .rec file is skipped.
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    out.emplace_back(e->d_name);
  }
  closedir(d);
  // readdir gives no fixed order; sorting makes the list stable.
  std::sort(out.begin(), out.end());
  return out;
}
