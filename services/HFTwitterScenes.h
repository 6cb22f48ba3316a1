// The sibling family's microblog screens: the section (auto-post switch, account name, sign-in or sign-out)
// and the sign-in screen. The sign-in never asks for a password: it gets a request token, opens the service's
// authorisation page in the browser, takes the PIN the page shows and exchanges it for the access token,
// which alone is kept (in the credential store). No menu of this build opens either screen.
#pragma once

#include <string>

#include "KelLayer.h"
#include "SGEditBox.h"
#include "twitter_client.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItem;
class SGScene;
class SGSprite;
}  // namespace sg2d

class KelMenuItemLabel;

class HFTwitterSection : public KelLayer, public sg2d::extension::SGEditBoxDelegate {
 public:
  static inline const sg2d::Color3B kOrangeA{220, 130, 0};
  static inline const sg2d::Color3B kOrangeB{222, 130, 0};
  // Focus indices.
  static constexpr int kFocusNone = 0, kFocusSwitch = 1, kFocusUserName = 2, kFocusLogin = 3;

  static sg2d::SGScene* scene();
  static HFTwitterSection* create();
  bool init() override;
  void onEnter() override;
  void onBackKey() override { goBack(); }
  void moveFocusDown() override;
  void moveFocusUp() override;
  void activateFocused() override;
  virtual void goBack(sg2d::SGObject* sender = nullptr);

  void onEditingBegan(sg2d::extension::SGEditBox* box) override;
  void onEditingEnded(sg2d::extension::SGEditBox*) override {}
  void onTextChanged(sg2d::extension::SGEditBox* box, const std::string& text) override;
  void onReturnKey(sg2d::extension::SGEditBox* box) override;

  void toggleAutoTweets(sg2d::SGObject* sender = nullptr);
  void loginPressed(sg2d::SGObject* sender = nullptr);
  void logout(sg2d::SGObject* sender = nullptr);
  void highlightFocused(int index);

  // "autotweets", eight spaces, "on" or "off".
  static std::string switchText(bool on);

  int focusIndex() const { return focus_; }
  bool autoTweets() const { return autoTweets_; }
  sg2d::extension::SGEditBox* userBox() const { return userBox_; }
  KelMenuItemLabel* switchLabel() const { return switchLabel_; }
  KelMenuItemLabel* loginLabel() const { return loginLabel_; }
  sg2d::SGMenuItem* switchButton() const { return switchButton_; }
  sg2d::SGMenuItem* loginButton() const { return loginButton_; }
  sg2d::SGLabelTTF* userNameLabel() const { return userNameLabel_; }

 private:
  void setSwitchActive(bool active);

  sg2d::SGLabelTTF* userNameLabel_ = nullptr;
  sg2d::SGLabelTTF* descriptionLabel_ = nullptr;
  bool autoTweets_ = false;
  sg2d::extension::SGEditBox* userBox_ = nullptr;
  std::string typedUserName_;
  sg2d::SGMenuItem* switchButton_ = nullptr;
  sg2d::SGMenuItem* loginButton_ = nullptr;
  KelMenuItemLabel* switchLabel_ = nullptr;
  KelMenuItemLabel* loginLabel_ = nullptr;
  int focus_ = kFocusNone;
};

class HFTwitterLogin : public KelLayer, public sg2d::extension::SGEditBoxDelegate {
 public:
  enum class Stage { kStarting, kSigningIn, kWaitingForPin, kDone };
  // The status of a failed transfer that was not a host-resolution failure.
  static constexpr const char* kTransferError = "An error occured.";

  static sg2d::SGScene* scene();
  static HFTwitterLogin* create();
  bool init() override;
  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onBackKey() override { goBack(); }
  void activateFocused() override { goBack(); }
  virtual void goBack(sg2d::SGObject* sender = nullptr);

  // The sign-in's first part, once per visit: the stored pair and the timeline check, or the request token and
  // the authorisation page (then the PIN box waits).
  void runSignIn(float dt = 0);
  // The PIN as typed: the access token, then the timeline check.
  void submitPin(const std::string& pin);

  void onEditingBegan(sg2d::extension::SGEditBox*) override { setNavigationEnabled(false); }
  void onEditingEnded(sg2d::extension::SGEditBox*) override {}
  void onReturnKey(sg2d::extension::SGEditBox* box) override;

  Stage stage() const { return stage_; }
  std::string statusText() const;
  bool outcomeShown() const;
  sg2d::extension::SGEditBox* pinBox() const { return pinBox_; }
  TwitterClient& client() { return client_; }

 private:
  void checkTimeline();
  void transferFailed(const char* what);
  void showOutcome(const std::string& status);

  float W_ = 0, H_ = 0;
  TwitterClient client_;
  KelMenuItemLabel* ok_ = nullptr;
  sg2d::SGSprite* okBox_ = nullptr;
  sg2d::SGLabelTTF* status_ = nullptr;
  sg2d::extension::SGEditBox* pinBox_ = nullptr;
  std::string userName_;
  std::string screenName_;
  Stage stage_ = Stage::kStarting;
};
