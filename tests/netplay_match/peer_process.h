// A netplay-peer process (NETPLAY_PEER_PATH) for the tests that play against one, or any other program: started with
// a log file (a netplay-peer with its own data folder), waited for, and killed when the test ends first.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace netplay_peer {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string readText(const fs::path& p) {
  std::ifstream f(p);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A loopback port nobody listens on (bound, then released).
inline uint16_t closedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

class Peer {
 public:
#ifdef NETPLAY_PEER_PATH
  static std::vector<std::string> withPeerProgram(const fs::path& dir, const std::string& name,
                                                  std::vector<std::string> args) {
    std::vector<std::string> all = {NETPLAY_PEER_PATH, "--data-dir", (dir / name).string()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  Peer(const fs::path& dir, const std::string& name, std::vector<std::string> args)
      : Peer(dir / (name + ".log"), withPeerProgram(dir, name, std::move(args))) {}
#endif
  // Any program: argv[0] is its path; stdout and stderr go to the log.
  Peer(fs::path log, std::vector<std::string> all) : log_(std::move(log)) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Peer() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 when it did not end in time (it is killed then).
  int wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  bool logHas(const std::string& text) const { return readText(log_).find(text) != std::string::npos; }
  bool waitForLog(const std::string& text, std::chrono::seconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (logHas(text)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  void killNow() { kill(pid_, SIGKILL); }
  pid_t pid() const { return pid_; }
  std::string log() const { return readText(log_); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  bool done_ = false;
};

}  // namespace netplay_peer
