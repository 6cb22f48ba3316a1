/*
 * Runs the microblog settings section and the sign-in screen it opens. The section shows an
 * auto-post switch, a user-name edit box and a login or logout button, all driven by stored
 * settings: the connected flag, the user name, the service login and the auto-post flag. Pressing
 * login stores the typed name and moves to the sign-in screen, which reads that name on entry and
 * runs the sign-in once after its transition. The sign-in either reuses a stored token pair,
 * checked against the user timeline, or goes through a request token, the authorisation page, a
 * typed PIN and an access token. Each outcome is shown with an OK item bound to the screen's back
 * action.
 */
#include "HFTwitterScenes.h"

#include <algorithm>

#include "AppBridge.h"
#include "KelMenu.h"
#include "MicroblogAccount.h"
#include "OnlineSceneSupport.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScale9Sprite.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "SceneFactory.h"
#include "StringsLoader.h"
#include "settings_keys.h"
#include "sgLog.h"

using namespace sg2d;
using sg2d::extension::SGEditBox;
using sg2d::extension::SGScale9Sprite;

namespace {

// Colour of a key-focused label.
const Color3B kWhite{255, 255, 255};
// Opacities of a disabled and an enabled control, on the 0 to 255 scale.
constexpr int kDimmed = 100;
constexpr int kShown = 255;
// Longest user name and PIN the edit boxes accept.
constexpr int kMaxUserName = 30;
constexpr int kMaxPin = 16;

std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

SGEditBox* makeEditBox(const SGSize& size) {
  // The locked image may be missing; only a missing normal image prevents the box.
  SGScale9Sprite* normal = SGScale9Sprite::create("fg_editBox.png");
  SGScale9Sprite* locked = SGScale9Sprite::create("fg_editBox_lock.png");
  if (normal == nullptr) return nullptr;
  SGEditBox* box = SGEditBox::create(size, normal, nullptr, locked);
  if (box == nullptr) return nullptr;
  box->setInputMode(sg2d::extension::kEditBoxInputModeSingleLine);
  return box;
}

void fade(SGNode* node, int opacity) {
  // Nodes without colour and opacity support are left as they are.
  if (auto* rgba = dynamic_cast<SGRGBAProtocol*>(node)) rgba->setOpacity(GLubyte(opacity));
}

}  // namespace

// ---- The section --------------------------------------------------------------------------------------

SGScene* HFTwitterSection::scene() { return online::sceneWith<HFTwitterSection>(); }
HFTwitterSection* HFTwitterSection::create() { return online::createLayer<HFTwitterSection>(); }

std::string HFTwitterSection::switchText(bool on) { return text("autotweets") + "        " + text(on ? "on" : "off"); }

bool HFTwitterSection::init() {
  if (!KelLayer::init()) return false;
  // The switch starts from the stored auto-post flag, or false when none is stored.
  autoTweets_ = userDefaultsGetBoolOr(settings::kAutoTweetsActivated.name, false);
  setBackground("hf_bg_twitter");
  if (getBackground() == nullptr) return false;
  const float w = getBackgroundWidth(), h = getBackgroundHeight();
  const std::string font = UiToolkit::getFontName();
  const int large = toolkit().getLargeFontSize();

  addToBackgroundAtWithZOrder(createSprite("hf_box_title"), 0, w * 0.5f, h - h / 9.5f);
  SGLabelTTF* title = SGLabelTTF::create(text("title_twitter").c_str(), font.c_str(), float(UiToolkit::getHugeFontSize()));
  title->setColor(kOrangeA);
  addToBackgroundAtWithZOrder(title, 1, w * 0.5f, h - h / 9.5f);

  // The switch items start with no selector; setSwitchActive at the end of init binds them only
  // when connected.
  switchButton_ = UiToolkit::createSingleImageMenuItem("hf_default_button", this, nullptr);
  switchButton_->setPosition(SGPoint(w * 0.5f, h - h / 4));
  SGLabelTTF* switchText = SGLabelTTF::create(HFTwitterSection::switchText(autoTweets_).c_str(), font.c_str(),
                                              float(large - 8));
  switchLabel_ = KelMenuItemLabel::create(switchText, this, nullptr);
  switchLabel_->setColor(kOrangeB);
  switchLabel_->setPosition(SGPoint(w * 0.5f, h - h / 4));

  userNameLabel_ = SGLabelTTF::create(text("username").c_str(), font.c_str(), float(large - 4));
  userNameLabel_->setColor(kOrangeB);
  UiToolkit::shrinkLabelToFit(userNameLabel_, w / 3.4f, h - h / 2.55f, 0.85f, 0.38f);
  addToBackgroundAt(userNameLabel_, w / 3.4f, h - h / 2.55f);

  loginButton_ = UiToolkit::createSingleImageMenuItem("hf_default_button", this,
                                                      menu_selector(HFTwitterSection::loginPressed));
  loginButton_->setPosition(SGPoint(w * 0.5f, h / 3.3f));
  SGLabelTTF* loginText = SGLabelTTF::create(text("login_button").c_str(), font.c_str(), float(large));
  loginLabel_ = KelMenuItemLabel::create(loginText, this, menu_selector(HFTwitterSection::loginPressed));
  loginLabel_->setColor(kOrangeB);
  loginLabel_->setPosition(SGPoint(w * 0.5f, h / 3.3f));

  SGMenuItem* back = UiToolkit::createMenuItem("hf_back", this, menu_selector(HFTwitterSection::goBack));
  back->setPosition(SGPoint(w - w / 14.5f, h - h / 9.8f));
  SGMenu* menu = SGMenu::createWithItems(back, switchButton_, switchLabel_, loginButton_, loginLabel_, nullptr);
  menu->setPosition(SGPoint(0, 0));
  addToBackground(menu);

  // The edit box is a child of the layer, not of the background, so it is sized and placed from
  // the window size.
  const SGSize window = SGDirector::sharedDirector()->getWinSize();
  userBox_ = makeEditBox(SGSize(window.width / 3.5f, window.height / 15));
  // The screen still builds without a user-name box, and every later use checks it for null.
  if (userBox_ != nullptr) {
    userBox_->setPosition(SGPoint(window.width / 2.3f, window.height / 1.65f));
    userBox_->setAnchorPoint(SGPoint(0, 0.5f));
    userBox_->setMaxLength(kMaxUserName);
    userBox_->setDelegate(this);
    addChildWithZOrder(userBox_, 5);
  }

  descriptionLabel_ = SGLabelTTF::create(text("desc_twitter_inside").c_str(), "Thonburi",
                                         float(toolkit().getMediumFontSize()));
  addToBackgroundAtWithZOrder(descriptionLabel_, 1, w * 0.5f, h / 11);
  // The switch is enabled or disabled from the connected flag here, and again by onEnter on every
  // entry.
  setSwitchActive(userDefaultsGetBool(settings::kIsConnectedToTwitter.name));
  return true;
}

void HFTwitterSection::setSwitchActive(bool active) {
  // An inactive switch gets a null selector, so taps on it do nothing, and it is shown at 100 of
  // 255 opacity.
  const MenuSelector toggle = active ? menu_selector(HFTwitterSection::toggleAutoTweets) : nullptr;
  for (SGMenuItem* item : {switchButton_, static_cast<SGMenuItem*>(switchLabel_)}) {
    if (item == nullptr) continue;
    item->setTarget(this, toggle);
    fade(item, active ? kShown : kDimmed);
  }
}

void HFTwitterSection::onEnter() {
  KelLayer::onEnter();
  // Read again on each entry, since the sign-in screen can change this flag.
  const bool connected = userDefaultsGetBool(settings::kIsConnectedToTwitter.name);
  setSwitchActive(connected);
  if (!connected) return;
  fade(userNameLabel_, kDimmed);
  // The locked box shows the stored name, and signing in again uses it.
  typedUserName_ = userDefaultsGetString(settings::kUsername.name);
  if (userBox_ != nullptr) {
    userBox_->setText(typedUserName_.c_str());
    userBox_->setEnabled(false);
  }
  // When connected, the label reads LOGOUT and the button is rebound to logout. When not
  // connected, the controls stay as init or logout left them.
  if (loginLabel_ != nullptr) static_cast<SGLabelTTF*>(loginLabel_->getLabel())->setString("LOGOUT ");
  if (loginButton_ != nullptr) loginButton_->setTarget(this, menu_selector(HFTwitterSection::logout));
}

void HFTwitterSection::toggleAutoTweets(SGObject*) {
  // Key activation calls this directly, so the connected flag is checked here as well as through
  // the switch binding.
  if (!userDefaultsGetBool(settings::kIsConnectedToTwitter.name)) return;
  autoTweets_ = !autoTweets_;
  static_cast<SGLabelTTF*>(switchLabel_->getLabel())->setString(switchText(autoTweets_).c_str());
  userDefaultsSetBool(settings::kAutoTweetsActivated.name, autoTweets_);
}

void HFTwitterSection::loginPressed(SGObject*) {
  // Navigation is turned off for the move and turned back on only if the move cannot start.
  setNavigationEnabled(false);
  SoundHelper::playEffect(KelMenu::kSelectSound);
  // The typed name is stored and flushed now, because the sign-in screen reads it from the
  // settings in its onEnter.
  userDefaultsSetString(settings::kUsername.name, typedUserName_);
  userDefaultsFlush();
  // The sign-in screen, when this build has one for its id.
  if (!online::leaveFor(this, SceneFactory::createScene(kSceneId22), online::MoveIn::kFromTop, 0.2f))
    setNavigationEnabled(true);
}

void HFTwitterSection::logout(SGObject*) {
  // Clears every stored sign-in value and the saved token pair, then puts the screen back in its
  // signed-out look.
  userDefaultsSetBool(settings::kIsConnectedToTwitter.name, false);
  userDefaultsSetString(settings::kUsername.name, "");
  userDefaultsSetBool(settings::kAutoTweetsActivated.name, false);
  userDefaultsSetString(settings::kTwitterLogin.name, "");
  MicroblogAccount::removeToken();
  autoTweets_ = false;
  typedUserName_.clear();
  static_cast<SGLabelTTF*>(switchLabel_->getLabel())->setString(switchText(false).c_str());
  static_cast<SGLabelTTF*>(loginLabel_->getLabel())->setString(text("login_button").c_str());
  fade(userNameLabel_, kShown);
  if (userBox_ != nullptr) {
    userBox_->setEnabled(true);
    userBox_->setText("");
  }
  setSwitchActive(false);
  // Rebinding the button turns it back into a login button after the labels and the box are reset.
  loginButton_->setTarget(this, menu_selector(HFTwitterSection::loginPressed));
  userDefaultsFlush();
}

void HFTwitterSection::goBack(SGObject*) {
  SoundHelper::playEffect("backButtonEffect.mp3");
  online::leaveFor(this, SceneFactory::createScene(kSceneMainMenu), online::MoveIn::kFromBottom, 0.3f);
}

// Key navigation is off while the box is being edited, and back on when return is pressed.
void HFTwitterSection::onEditingBegan(SGEditBox*) { setNavigationEnabled(false); }
void HFTwitterSection::onReturnKey(SGEditBox*) { setNavigationEnabled(true); }

void HFTwitterSection::onTextChanged(SGEditBox* box, const std::string& typed) {
  // The name is kept as it is typed, since onEnter can disable the box and overwrite its text.
  if (box == userBox_) typedUserName_ = typed;
}

void HFTwitterSection::moveFocusDown() {
  // The switch row is in the focus cycle only when auto-posting is on.
  const int first = autoTweets_ ? kFocusSwitch : kFocusUserName;
  // From no focus, or from the login row, this wraps to the first row; otherwise it steps one
  // index.
  focus_ = focus_ == kFocusNone || focus_ >= kFocusLogin ? first : focus_ + 1;
  highlightFocused(focus_);
}

void HFTwitterSection::moveFocusUp() {
  const int first = autoTweets_ ? kFocusSwitch : kFocusUserName;
  // At or above the first row, up wraps to the login row.
  focus_ = focus_ <= first ? kFocusLogin : focus_ - 1;
  highlightFocused(focus_);
}

void HFTwitterSection::highlightFocused(int index) {
  // With auto-posting off, the switch cannot take focus, and the highlight stays as it was.
  if (index == kFocusSwitch && !autoTweets_) return;
  SGNode* labels[] = {switchLabel_, userNameLabel_, loginLabel_};
  for (int i = 0; i < 3; ++i) {
    SGNode* node = labels[i];
    if (node == nullptr) continue;
    // Focus value i + 1 highlights label i: 1 the switch, 2 the user name, 3 the login label. The
    // others return to orange at normal scale.
    const bool focused = i + 1 == index;
    if (auto* rgba = dynamic_cast<SGRGBAProtocol*>(node)) rgba->setColor(focused ? kWhite : kOrangeA);
    node->setScale(focused ? 1.2f : 1.0f);
  }
}

void HFTwitterSection::activateFocused() {
  switch (focus_) {
    case kFocusSwitch:
      if (autoTweets_) toggleAutoTweets();
      break;
    case kFocusUserName:
      // Sends the box the same touch-up-inside event that a tap would.
      if (userBox_ != nullptr) userBox_->sendActionsForEvents(sg2d::extension::kControlEventTouchUpInside);
      break;
    case kFocusLogin:
      loginPressed();
      break;
    default:
      break;
  }
}

// ---- The sign-in screen ---------------------------------------------------------------------------------

SGScene* HFTwitterLogin::scene() { return online::sceneWith<HFTwitterLogin>(); }
HFTwitterLogin* HFTwitterLogin::create() { return online::createLayer<HFTwitterLogin>(); }

bool HFTwitterLogin::init() {
  if (!KelLayer::init()) return false;
  setBackground("hf_bg_achiev");
  if (getBackground() == nullptr) return false;
  W_ = getBackgroundWidth();
  H_ = getBackgroundHeight();
  const std::string font = UiToolkit::getFontName();
  const int large = toolkit().getLargeFontSize();

  SGMenuItem* back = UiToolkit::createMenuItem("hf_back", this, menu_selector(HFTwitterLogin::goBack));
  back->setPosition(SGPoint(W_ - W_ / 14.5f, H_ - H_ / 9.8f));
  status_ = SGLabelTTF::create(text("connection_progress").c_str(), font.c_str(), float(large - 3));
  addToBackgroundAt(status_, W_ / 1.9f, H_ * 0.5f);
  SGLabelTTF* okText = SGLabelTTF::create("OK ", font.c_str(), float(large));
  // OK has no selector and stays hidden until showOutcome binds it to goBack.
  ok_ = KelMenuItemLabel::create(okText, this, nullptr);
  ok_->setColor(HFTwitterSection::kOrangeB);
  ok_->setPosition(SGPoint(W_ / 1.9f, H_ * 0.25f));
  ok_->setVisible(false);
  okBox_ = createSprite("hf_gallery_boxNumPage");
  if (okBox_ != nullptr) {
    okBox_->setVisible(false);
    addToBackgroundAt(okBox_, W_ / 1.9f, H_ * 0.25f);
  }
  SGMenu* menu = SGMenu::createWithItems(back, ok_, nullptr);
  menu->setPosition(SGPoint(0, 0));
  addToBackground(menu);

  // The PIN the authorisation page shows; hidden until the page is open.
  const SGSize window = SGDirector::sharedDirector()->getWinSize();
  pinBox_ = makeEditBox(SGSize(window.width / 3.5f, window.height / 15));
  // Unlike the section's user-name box, the PIN box is required; without it the screen fails to
  // build.
  if (pinBox_ == nullptr) return false;
  pinBox_->setPosition(SGPoint(window.width / 2, window.height * 0.37f));
  pinBox_->setMaxLength(kMaxPin);
  pinBox_->setPlaceHolder(text("pin_placeholder").c_str());
  pinBox_->setDelegate(this);
  pinBox_->setVisible(false);
  addChildWithZOrder(pinBox_, 5);
  return true;
}

void HFTwitterLogin::onEnter() {
  KelLayer::onEnter();
  // Read on each entry, after loginPressed in the section has stored and flushed it.
  userName_ = userDefaultsGetString(settings::kUsername.name);
}

void HFTwitterLogin::onEnterTransitionDidFinish() {
  KelLayer::onEnterTransitionDidFinish();
  // The sign-in starts at most once per screen, because any later transition finds the stage past
  // kStarting.
  if (stage_ != Stage::kStarting) return;
  if (userName_.empty()) {
    // With no stored user name, the screen ends at once with an outcome and makes no network call.
    showOutcome(text("no_user_name"));
    return;
  }
  stage_ = Stage::kSigningIn;
  // The 0 delay still puts the sign-in on a later frame instead of inside the transition callback.
  scheduleOnce(schedule_selector(HFTwitterLogin::runSignIn), 0);
}

std::string HFTwitterLogin::statusText() const { return status_ != nullptr ? status_->getString() : std::string(); }
bool HFTwitterLogin::outcomeShown() const { return ok_ != nullptr && ok_->isVisible(); }

void HFTwitterLogin::showOutcome(const std::string& status) {
  // Every outcome ends the flow: runSignIn returns at kDone, and submitPin returns at any stage
  // other than kWaitingForPin.
  stage_ = Stage::kDone;
  if (status_ != nullptr) status_->setString(status.c_str());
  if (pinBox_ != nullptr) pinBox_->setVisible(false);
  if (ok_ != nullptr) {
    ok_->setVisible(true);
    ok_->setTarget(this, menu_selector(HFTwitterLogin::goBack));
  }
  if (okBox_ != nullptr) okBox_->setVisible(true);
}

void HFTwitterLogin::transferFailed(const char* what) {
  std::string error;
  client_.getLastCurlError(error);
  // A transfer that completed with a nonzero HTTP status means the service answered, so the status
  // is logged; otherwise the transfer error text is logged.
  if (client_.getLastTransferResult() == 0 && client_.getLastHttpStatus() != 0)
    sg2d::sgLog("HFTwitterLogin: %s failed: the service answered %ld", what, client_.getLastHttpStatus());
  else
    sg2d::sgLog("HFTwitterLogin: %s failed: %s", what, error.c_str());
  // A host that could not be resolved is reported as a network problem; any other failure shows
  // the fixed transfer error text.
  showOutcome(client_.lastTransferFailedToResolveHost() ? text("network_problem") : std::string(kTransferError));
}

void HFTwitterLogin::runSignIn(float) {
  // Runs only from kStarting or kSigningIn; a pending PIN or a finished flow is left alone.
  if (stage_ == Stage::kDone || stage_ == Stage::kWaitingForPin) return;
  stage_ = Stage::kSigningIn;
  client_.setUserName(userName_);
  const auto token = MicroblogAccount::loadToken();
  // The screen counts as already connected only when a token pair is stored, the flag is set, and
  // the typed name matches the login stored at the last success. In that case no network call is
  // made.
  if (token && userDefaultsGetBool(settings::kIsConnectedToTwitter.name) &&
      userName_ == userDefaultsGetString(settings::kTwitterLogin.name)) {
    showOutcome(text("already_connected"));
    return;
  }
  MicroblogAccount::configureClient(client_);
  // A stored pair is reused without a PIN and is checked against the user timeline.
  if (token) {
    client_.getOAuthSigner().setTokenKey(token->key);
    client_.getOAuthSigner().setTokenSecret(token->secret);
    checkTimeline();
    return;
  }
  std::string authorisationUrl;
  if (!client_.requestToken(authorisationUrl)) {
    // A refused request token (the service answered) and a failed transfer lead to different
    // outcomes.
    if (client_.getLastTransferResult() == 0 && client_.getLastHttpStatus() != 0)
      showOutcome(text("connection_failed"));  // the service answered, and refused
    else
      transferFailed("the request token");
    return;
  }
  // obtainPin opens the authorisation page; the PIN comes back later through the edit box and
  // onReturnKey.
  if (!client_.obtainPin(authorisationUrl)) {
    sg2d::sgLog("HFTwitterLogin: the authorisation page could not be opened");
    showOutcome(text("sign_in_page_failed"));
    return;
  }
  stage_ = Stage::kWaitingForPin;
  if (status_ != nullptr) status_->setString(text("enter_pin").c_str());
  // The box is emptied before it is shown, so no earlier text is submitted.
  pinBox_->setText("");
  pinBox_->setVisible(true);
}

void HFTwitterLogin::onReturnKey(SGEditBox* box) {
  // Navigation comes back on for any box, but only a return in the PIN box while waiting submits.
  setNavigationEnabled(true);
  if (box != pinBox_ || stage_ != Stage::kWaitingForPin) return;
  const std::string pin = box->getText();
  box->setText("");
  submitPin(pin);
}

void HFTwitterLogin::submitPin(const std::string& typed) {
  if (stage_ != Stage::kWaitingForPin) return;
  std::string pin = typed;
  // Spaces and tabs are removed, so " 12 34\t" becomes "1234".
  pin.erase(std::remove_if(pin.begin(), pin.end(), [](char c) { return c == ' ' || c == '\t'; }), pin.end());
  if (pin.empty()) return;  // keeps waiting
  stage_ = Stage::kSigningIn;
  pinBox_->setVisible(false);
  if (status_ != nullptr) status_->setString(text("connection_progress").c_str());
  OAuthSigner& signer = client_.getOAuthSigner();
  signer.setPin(pin);
  // The request token key is kept to tell a real access-token answer from one that left the signer
  // unchanged.
  const std::string requestTokenKey = signer.getTokenKey();
  const bool ok = client_.requestAccessToken();
  // The PIN is wiped from the signer whether or not the exchange worked.
  signer.setPin("");
  // Only an access-token answer that replaced the request token is kept.
  if (!ok || signer.getTokenKey().empty() || signer.getTokenSecret().empty() || signer.getTokenKey() == requestTokenKey) {
    // A failed exchange leaves no partial pair in the signer.
    signer.setTokenKey("");
    signer.setTokenSecret("");
    if (client_.getLastTransferResult() == 0 && client_.getLastHttpStatus() != 0)
      showOutcome(text("connection_failed"));
    else
      transferFailed("the access token");
    return;
  }
  // The screen name from the exchange may be empty; checkTimeline falls back on other names for
  // the stored login.
  screenName_ = signer.getScreenName();
  // The pair is stored before the timeline check, and a 401 or 403 there removes it again.
  MicroblogAccount::storeToken({signer.getTokenKey(), signer.getTokenSecret()});
  checkTimeline();
}

void HFTwitterLogin::checkTimeline() {
  sg2d::sgLogDebug("HFTwitterLogin: getting the user timeline");
  if (client_.timelineUserGet(false, false, 0, "", false)) {
    // The name the service gave with the token; a pair from an earlier sign-in keeps the stored name.
    std::string login = screenName_;
    if (login.empty()) login = userDefaultsGetString(settings::kTwitterLogin.name);
    if (login.empty()) login = userName_;
    userDefaultsSetString(settings::kTwitterLogin.name, login);
    // Success sets the connected flag, which the section reads on its next entry.
    userDefaultsSetBool(settings::kIsConnectedToTwitter.name, true);
    userDefaultsFlush();
    showOutcome(text("connection_succeeded"));
    return;
  }
  // Only an answer that rejects the pair's authority (401, 403) ends the sign-in; a busy or failing service
  // (429, 5xx, anything else) is an error like a lost connection, and the pair and the settings stay.
  const long status = client_.getLastHttpStatus();
  // Example: a 503 answer or a lost connection goes to transferFailed with the stored pair and the
  // settings untouched; only 401 or 403 falls through.
  if (client_.getLastTransferResult() != 0 || (status != 401 && status != 403)) {
    transferFailed("the timeline check");
    return;
  }
  // The service refused the token: it is of no further use.
  MicroblogAccount::removeToken();
  client_.getOAuthSigner().setTokenKey("");
  client_.getOAuthSigner().setTokenSecret("");
  // The connected, auto-post and login settings are reset, while the typed user name stays stored.
  userDefaultsSetBool(settings::kIsConnectedToTwitter.name, false);
  userDefaultsSetBool(settings::kAutoTweetsActivated.name, false);
  userDefaultsSetString(settings::kTwitterLogin.name, "");
  userDefaultsFlush();
  showOutcome(text("connection_failed"));
}

void HFTwitterLogin::goBack(SGObject*) {
  SoundHelper::playEffect("backButtonEffect.mp3");
  // Goes to scene kSceneId21 with the default move; after an outcome, the OK item leads here too.
  online::leaveFor(this, SceneFactory::createScene(kSceneId21));
}
