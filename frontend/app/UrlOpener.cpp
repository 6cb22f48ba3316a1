#include "UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

bool isOpenableUrl(const std::string& url) {
  static const std::string kScheme = "https://";
  if (url.size() <= kScheme.size() || url.compare(0, kScheme.size(), kScheme) != 0) return false;
  if (url.size() > 8192) return false;
  const char first = url[kScheme.size()];
  if (first == '/' || first == '?' || first == '#' || first == '@') return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f) return false;
    if (c == '"' || c == '\\' || c == '<' || c == '>' || c == '`') return false;
  }
  return true;
}

namespace {
bool spawnOpener(const std::string& url, pid_t* pid) {
  if (!isOpenableUrl(url)) return false;
  // "--" is not passed: xdg-open takes exactly one argument, and the URL cannot start with '-'.
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  return posix_spawnp(pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0;
}

bool waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

bool openUrl(const std::string& url) {
  pid_t pid = 0;
  if (!spawnOpener(url, &pid)) return false;
  // The opener may stay until the browser answers; a small thread reaps it so that no zombie is left.
  std::thread([pid] { waitFor(pid); }).detach();
  return true;
}

bool openUrlAndWait(const std::string& url) {
  pid_t pid = 0;
  if (!spawnOpener(url, &pid)) return false;
  return waitFor(pid);
}
