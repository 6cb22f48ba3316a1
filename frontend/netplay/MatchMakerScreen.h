// The match maker, drawn by the engine over the two-player lobby: host a match (this machine's port and
// addresses are shown while it waits) or join one by address:port typed into an edit box (the address is
// remembered in the store), or cancel. Cancelling and a join that fails post the lobby error and close the
// screen, the reason shown; a found match closes it while the session manager starts the session. Mouse,
// keyboard and pad all work it. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KelLayer.h"
#include "SGEditBox.h"
#include "match_transport.h"

namespace sg2d {
class SGLabelTTF;
class SGMenu;
class SGMenuItem;
}  // namespace sg2d

class NetplayDialogs;

class MatchMakerScreen : public KelLayer, public sg2d::extension::SGEditBoxDelegate {
 public:
  enum class Mode { kChoosing, kHosting, kJoining, kClosed };

  // Added over the running scene; null without one. The owner hears when it closes.
  static MatchMakerScreen* openOverRunningScene(match::NewMultiGameCenter* transport, NetplayDialogs* owner);
  // The string-table key that tells the player why there is no match.
  static const char* reasonKey(match::MatchFailure::Kind kind);

  ~MatchMakerScreen() override;
  void onEnter() override;
  void onExit() override;
  void update(float dt) override;
  bool onTouchBegan(sg2d::SGTouch* touch, sg2d::SGEvent* event) override;

  void host(sg2d::SGObject* sender = nullptr);
  void join(sg2d::SGObject* sender = nullptr);
  void cancel(sg2d::SGObject* sender = nullptr);
  void editAddress(sg2d::SGObject* sender = nullptr);
  void onBackKey() override { cancel(); }
  // The transport's word that the join failed, or that the host refused a player and waits on.
  void matchFailed(const match::MatchFailure& failure);
  // Takes the screen away without posting anything.
  void closeScreen();

  // The edit box's return key joins.
  void onReturnKey(sg2d::extension::SGEditBox* box) override;

  // What is shown (tests read it).
  Mode mode() const { return mode_; }
  sg2d::SGMenuItem* hostButton() const { return hostButton_; }
  sg2d::SGMenuItem* joinButton() const { return joinButton_; }
  sg2d::SGMenuItem* cancelButton() const { return cancelButton_; }
  sg2d::SGMenuItem* addressField() const { return addressField_; }
  sg2d::extension::SGEditBox* addressBox() const { return addressBox_; }
  std::string status() const { return status_; }
  uint16_t shownPort() const { return shownPort_; }
  const std::vector<std::string>& shownAddresses() const { return shownAddresses_; }

 private:
  MatchMakerScreen(match::NewMultiGameCenter* transport, NetplayDialogs* owner);
  bool build();
  void setStatus(const std::string& text, bool error);
  // What the host shows while it waits: the port and the addresses, after news of a refused player.
  std::string hostingStatus(const std::string& news) const;
  void setChoosing(bool choosing);
  void quietUnderlyingScreens(bool quiet);

  match::NewMultiGameCenter* transport_;
  NetplayDialogs* owner_;
  Mode mode_ = Mode::kChoosing;
  sg2d::SGMenu* menu_ = nullptr;
  sg2d::SGMenuItem* hostButton_ = nullptr;
  sg2d::SGMenuItem* joinButton_ = nullptr;
  sg2d::SGMenuItem* cancelButton_ = nullptr;
  sg2d::SGMenuItem* addressField_ = nullptr;
  sg2d::extension::SGEditBox* addressBox_ = nullptr;
  sg2d::SGLabelTTF* statusLabel_ = nullptr;
  sg2d::SGLabelTTF* addressCaption_ = nullptr;
  std::string status_;
  uint16_t shownPort_ = 0;
  std::vector<std::string> shownAddresses_;
  std::vector<KelLayer*> quieted_;  // retained: the screens underneath whose keys were switched off
};

// This machine's addresses another player can join, as text: IPv4 first, no loopback or link-local ones.
std::vector<std::string> joinableAddresses(std::size_t most = 4);
