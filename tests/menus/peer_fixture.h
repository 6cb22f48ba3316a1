// What the menu tests against a netplay-peer process share: a data folder for the peer, the application
// launched with a match transport installed, and a peer that hosts on a free loopback port.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fixed_id_transport.h"
#include "match_bridge.h"
#include "menu_flow_support.h"
#include "peer_process.h"

namespace menutest {

class PeerTest : public AppTest {
 protected:
  // The peer's folder is named after the suite: suites run side by side.
  explicit PeerTest(std::string folder) : folder_(std::move(folder)) {}

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / (folder_ + "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  // The peer goes before the application, the transport after it has been taken down.
  void TearDown() override {
    peer_.reset();
    if (started_) {
      EXPECT_EQ(harness_.finish(), 0);
    }
    installMatchTransport(nullptr);
    transport_.reset();
    installEmulationHostLink({});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Launches with the transport installed, the ROM set booted and the scene given.
  bool launch(match::NewMultiGameCenter* transport, std::function<sg2d::SGScene*()> first) {
    installMatchTransport(transport);
    started_ = startApp(harness_, [first] {
      if (!bootTitle()) return static_cast<sg2d::SGScene*>(nullptr);
      return first();
    });
    return started_;
  }

  // A netplay-peer that hosts on a free port and writes it to a file; `more` follows the port file's name.
  void startHostPeer(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"--host", "0", "--port-file", portFile().string()};
    args.insert(args.end(), more.begin(), more.end());
    peer_ = std::make_unique<netplay_peer::Peer>(dir_, "host", std::move(args));
  }
  // Steps until the hosting peer has written its port.
  bool waitForHostPort() {
    return stepUntil(harness_, [&] { return !netplay_peer::readText(portFile()).empty(); }, 3000);
  }
  // Where the hosting peer listens.
  std::string hostAddress() const {
    return "127.0.0.1:" + std::to_string(std::stoi(netplay_peer::readText(portFile())));
  }
  std::filesystem::path portFile() const { return dir_ / "port"; }

  std::filesystem::path dir_;
  std::unique_ptr<netplay_peer::Peer> peer_;
  std::unique_ptr<FixedIdTransport> transport_;  // outlives the application

 private:
  std::string folder_;
};

}  // namespace menutest
