// The netplay dialogs drawn by the engine above every scene (the director's notification node): a dimmed
// window that takes every touch, a panel with the title, the message and its buttons, and a spinner on the
// wait dialog. The program can take the wait dialog away again, which a blocking message box cannot.
// While a dialog shows it takes every key press for itself, read through the players' key bindings as the
// screens read them: the arrows move the focus between its buttons, activate chooses the focused one and
// back (also Escape, and a pad's B) the one that leaves. Only the dialog on top answers. A dialog can come up
// in the middle of play, the player's fire and pause keys being activate and back: it takes only deliberate
// answers, no key held since before it came up, no repeat, and no activate or back in its first moment.
// Only the UI thread touches the nodes: requests from any other thread are queued for it.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "SGKeyDispatchers.h"
#include "match_transport.h"

namespace sg2d {
class SGNode;
class SGMenuItem;
}  // namespace sg2d

class NetplayDialogLayer;
class PeerPicker;
class MatchMakerScreen;

class NetplayDialogs : public match::MatchDialogs,
                       public sg2d::SGKeyboardDelegate,
                       public sg2d::SGKeypadDelegate {
 public:
  // The dialogs of that transport (it is told of answers); made on the UI thread.
  // How long (seconds of the director's time) a dialog that came up, or came back on top, leaves activate and
  // back unanswered.
  static constexpr float kKeyAnswerDelay = 0.75f;

  explicit NetplayDialogs(match::NewMultiGameCenter* transport);
  ~NetplayDialogs() override;
  NetplayDialogs(const NetplayDialogs&) = delete;
  NetplayDialogs& operator=(const NetplayDialogs&) = delete;

  void showAlert(match::AlertKind kind, const std::string& title, const std::string& message,
                 const std::string& button) override;
  // A dialog with its buttons left to right; `leaving` is the one back chooses (and the one focused first).
  // The transport hears the index of the button chosen.
  void showAlert(match::AlertKind kind, const std::string& title, const std::string& message,
                 const std::vector<std::string>& buttons, int leaving);
  void dismissAlert(match::AlertKind kind) override;
  bool modal() const override { return true; }
  void showMainMenu() override;
  // The nearby-peer picker over the running scene.
  void showPeerPicker(match::GameKitDelegate& picker) override;
  void dismissPeerPicker() override;
  PeerPicker* peerPicker() const { return picker_; }
  // The match maker over the running scene (one at a time); a failed join closes it and tells why.
  void showLobby() override;
  void matchFailed(const match::MatchFailure& failure) override;
  MatchMakerScreen* matchMaker() const { return matchMaker_; }
  void matchMakerClosed(MatchMakerScreen* screen);

  // What is shown, oldest first (UI thread).
  struct Shown {
    match::AlertKind kind;
    std::string title, message, button;  // as drawn, in the current language; the button is the one that leaves
    bool spinner = false;
    std::vector<std::string> buttons;  // every button, left to right
    int focus = 0;                     // the focused one's index
  };
  std::vector<Shown> shown() const;
  // The focused button of the dialog on top, null without one.
  sg2d::SGMenuItem* topButton() const;
  // Everything taken down without answers (the window going away).
  void clear();

  // The top dialog's button of that index was chosen.
  void answered(NetplayDialogLayer* layer, int button);

  // Keys while a dialog shows (the director's dispatchers hand them here before any screen).
  void onKeyPressed(int keyCode, void* event) override;
  void onKeyReleased(int, void*) override {}
  void onBackKey() override;

 private:
  bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }
  void attachRoot();
  void detachRootIfEmpty();
  void takeKeys(bool take);

  match::NewMultiGameCenter* transport_;
  std::thread::id uiThread_;
  sg2d::SGNode* root_ = nullptr;  // retained; the notification node while dialogs show
  std::vector<NetplayDialogLayer*> dialogs_;  // children of root_, oldest first
  PeerPicker* picker_ = nullptr;              // retained while shown
  MatchMakerScreen* matchMaker_ = nullptr;   // retained while open
};
