/*
 * Builds and runs the netplay match maker: a shaded layer over the running scene with a panel
 * holding an address field, an edit box, a status label and Host, Join and Cancel buttons.
 * openOverRunningScene builds it, quiets the key handling of the layers beneath it and adds it at
 * z-order 1000. host and join hand the work to the transport and switch the screen to a waiting
 * mode where only Cancel shows. Each frame, update disables the screen while a netplay dialog is
 * up and closes it once the transport reports a match. closeScreen and onExit both set the mode to
 * closed, restore the quieted layers and tell the owner; joinableAddresses lists the addresses the
 * host shows.
 */
#include "MatchMakerScreen.h"

#include <arpa/inet.h>

#include <algorithm>

#include "AppBridge.h"
#include "EmuEvents.h"
#include "NetplayDialogs.h"
#include "Reachability.h"
#include "SGArray.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGLayer.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScale9Sprite.h"
#include "SGScene.h"
#include "StringsLoader.h"
#include "UiToolkit.h"
#include "frontend_assets.h"
#include "settings_keys.h"

using namespace sg2d;
using sg2d::extension::SGEditBox;
using sg2d::extension::SGScale9Sprite;
using match::MatchFailure;

namespace {

// The match maker's colours: 203 the panel, 204 the buttons, 205 the address field, 206 a reason.
Color3B colour(int i) {
  // Copies the asset's signature colour into the engine's colour type, channel by channel.
  const frontend_assets::Rgb c = frontend_assets::signatureColour(i);
  return Color3B{c.r, c.g, c.b};
}

// Above every screen's menus, below the netplay dialogs' buttons.
constexpr int kShadePriority = kSGMenuHandlerPriority - 1;
// One step ahead of the shade, so the panel's menu gets touches before the full-window layer
// swallows them; the edit box goes one step further still.
constexpr int kControlPriority = kSGMenuHandlerPriority - 2;
// The longest address the edit box accepts; a remembered address longer than this is dropped in
// build rather than cut.
constexpr int kAddressMaxLength = 100;

std::string text(const std::string& key) { return StringsLoader::getInstance().getString(key); }

std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// A flat button: a coloured face with its caption.
SGMenuItem* makeButton(const std::string& key, float w, float h, SGObject* target, MenuSelector selector) {
  // The item is a menu label around a plain node sized w by h, so the whole face is its hit area;
  // the caption, when it can be made, is centred at 45% of the height.
  SGNode* holder = SGNode::create();
  holder->setContentSize(SGSize(w, h));
  SGLayerColor* face = SGLayerColor::createWithColorAndSize(Color4B{255, 255, 255, 255}, w, h);
  face->setColor(colour(204));
  holder->addChild(face);
  if (SGLabelTTF* caption = SGLabelTTF::create(text(key).c_str(), UiToolkit::getFontName().c_str(), h * 0.45f)) {
    caption->setPosition(SGPoint(w / 2, h / 2));
    holder->addChild(caption);
  }
  return SGMenuItemLabel::create(holder, target, selector);
}

}  // namespace

// Skips interfaces that are down or loopback and, within the rest, loopback, all-zero and
// link-local IPv6 addresses. Each remaining address is formatted by inet_ntop, and IPv6 ones are
// wrapped in brackets so that a port can follow them.
std::vector<std::string> joinableAddresses(std::size_t most) {
  std::vector<std::string> v4, v6;
  for (const NetInterface& i : probeNetwork().interfaces) {
    if (!i.up || i.loopback) continue;
    for (const NetAddress& a : i.addresses) {
      if (a.isLoopback() || a.isZero()) continue;
      // A link-local IPv6 address needs the other side's interface name: not one to read out.
      if (a.family == AF_INET6 && a.bytes[0] == 0xfe && (a.bytes[1] & 0xc0) == 0x80) continue;
      // Sized for the longest IPv6 text, which also holds any IPv4 one.
      char buffer[INET6_ADDRSTRLEN] = {};
      // An address inet_ntop cannot format is skipped rather than shown.
      if (inet_ntop(a.family, a.bytes.data(), buffer, sizeof buffer) == nullptr) continue;
      (a.family == AF_INET ? v4 : v6).push_back(a.family == AF_INET ? buffer : "[" + std::string(buffer) + "]");
    }
  }
  // IPv4 addresses come first, then IPv6, each in interface order; with most 4, three IPv4
  // addresses and two IPv6 ones, the second IPv6 address is dropped.
  v4.insert(v4.end(), v6.begin(), v6.end());
  if (v4.size() > most) v4.resize(most);
  return v4;
}

// Maps each failure kind to its string key; kClosed, and any value outside the listed cases, ends
// at netplay_fail_closed.
const char* MatchMakerScreen::reasonKey(MatchFailure::Kind kind) {
  switch (kind) {
    case MatchFailure::Kind::kUnreachable: return "netplay_fail_unreachable";
    case MatchFailure::Kind::kTimedOut: return "netplay_fail_timeout";
    case MatchFailure::Kind::kVersion: return "netplay_fail_version";
    case MatchFailure::Kind::kRomSet: return "netplay_fail_romset";
    case MatchFailure::Kind::kRomImages: return "netplay_fail_roms";
    case MatchFailure::Kind::kClosed: break;
  }
  return "netplay_fail_closed";
}

// Holds both pointers without retaining or freeing them; nothing is drawn until build.
MatchMakerScreen::MatchMakerScreen(match::NewMultiGameCenter* transport, NetplayDialogs* owner)
    : transport_(transport), owner_(owner) {}

// Releases any layers still in quieted_; after a restore the list is empty and this does nothing.
MatchMakerScreen::~MatchMakerScreen() {
  for (KelLayer* layer : quieted_) layer->release();
}

// Returns null when no scene is running or no transport is given. A screen whose init or build
// fails is deleted before autorelease, while nothing else holds it. On success the layers beneath
// are quieted before the screen joins the scene, so the screen is not yet a child when they are
// walked.
MatchMakerScreen* MatchMakerScreen::openOverRunningScene(match::NewMultiGameCenter* transport,
                                                         NetplayDialogs* owner) {
  SGScene* scene = SGDirector::sharedDirector()->getRunningScene();
  if (scene == nullptr || transport == nullptr) return nullptr;
  auto* screen = new MatchMakerScreen(transport, owner);
  if (!screen->init() || !screen->build()) {
    delete screen;
    return nullptr;
  }
  screen->autorelease();
  screen->quietUnderlyingScreens(true);
  scene->addChildWithZOrder(screen, 1000);
  return screen;
}

// Any failure to make the address caption, the menu, the edit box's background, the edit box or
// the status label returns false, so that openOverRunningScene deletes the screen; a missing title
// does not.
bool MatchMakerScreen::build() {
  const SGSize win = SGDirector::sharedDirector()->getWinSize();
  setContentSize(win);
  addChild(SGLayerColor::createWithColorAndSize(Color4B{0, 0, 0, 170}, win.width, win.height));
  // For a 1280 by 720 window, w is min(1100.8, 860) = 860 and h is min(604.8, 540) = 540.
  const float w = std::min(win.width * 0.86f, 860.0f), h = std::min(win.height * 0.84f, 540.0f);
  SGLayerColor* panel = SGLayerColor::createWithColorAndSize(Color4B{255, 255, 255, 255}, w, h);
  panel->setColor(colour(203));
  panel->setPosition(SGPoint((win.width - w) / 2, (win.height - h) / 2));
  addChild(panel);
  const std::string font = UiToolkit::getFontName();
  // Font sizes follow the panel's height, with floors: at h 540, big is 45 and small about 24.5.
  const float big = std::max(18.0f, h / 12), small = std::max(12.0f, h / 22);

  if (SGLabelTTF* title = SGLabelTTF::create(text("netplay_title").c_str(), font.c_str(), big)) {
    title->setPosition(SGPoint(w / 2, h * 0.91f));
    panel->addChild(title);
  }
  addressCaption_ = SGLabelTTF::create(text("netplay_address").c_str(), font.c_str(), small);
  if (addressCaption_ == nullptr) return false;
  addressCaption_->setPosition(SGPoint(w / 2, h * 0.79f));
  panel->addChild(addressCaption_);
  // The field: a frame the keys can focus (activating it opens the box) with the edit box on it.
  const float fw = w * 0.62f, fh = std::max(28.0f, h * 0.1f);
  // The frame is 8 points larger than the edit box in each direction and is placed at the same
  // point.
  SGLayerColor* frame = SGLayerColor::createWithColorAndSize(Color4B{255, 255, 255, 255}, fw + 8, fh + 8);
  frame->setColor(colour(205));
  SGNode* frameHolder = SGNode::create();
  frameHolder->setContentSize(SGSize(fw + 8, fh + 8));
  frameHolder->addChild(frame);
  // Activating the field calls editAddress, which opens the keyboard only while the player is
  // choosing.
  addressField_ = SGMenuItemLabel::create(frameHolder, this, menu_selector(MatchMakerScreen::editAddress));
  addressField_->setPosition(SGPoint(w / 2, h * 0.68f));

  // Three buttons, each about a quarter of the panel wide, on one row at 20%, 50% and 80% of its
  // width.
  const float bw = w * 0.24f, bh = std::max(28.0f, h * 0.12f);
  hostButton_ = makeButton("netplay_host", bw, bh, this, menu_selector(MatchMakerScreen::host));
  joinButton_ = makeButton("netplay_join", bw, bh, this, menu_selector(MatchMakerScreen::join));
  cancelButton_ = makeButton("netplay_cancel", bw, bh, this, menu_selector(MatchMakerScreen::cancel));
  hostButton_->setPosition(SGPoint(w * 0.2f, h * 0.12f));
  joinButton_->setPosition(SGPoint(w * 0.5f, h * 0.12f));
  cancelButton_->setPosition(SGPoint(w * 0.8f, h * 0.12f));
  // All four items share one menu, so they take touches at one priority, and update can enable or
  // disable them together.
  menu_ = SGMenu::createWithItems(addressField_, hostButton_, joinButton_, cancelButton_, nullptr);
  if (menu_ == nullptr) return false;
  menu_->setTouchPriority(kControlPriority);
  menu_->setPosition(SGPoint(0, 0));
  panel->addChild(menu_);

  SGScale9Sprite* background = SGScale9Sprite::create("fg_editBox.png");
  if (background == nullptr) return false;
  addressBox_ = SGEditBox::create(SGSize(fw, fh), background);
  if (addressBox_ == nullptr) return false;
  // One step ahead of the menu, so that a touch on the box reaches the box rather than the frame
  // item under it.
  addressBox_->setTouchPriority(kControlPriority - 1);
  addressBox_->setInputMode(sg2d::extension::kEditBoxInputModeSingleLine);
  addressBox_->setInputFlag(sg2d::extension::kEditBoxInputFlagSensitive);
  addressBox_->setReturnType(sg2d::extension::kKeyboardReturnTypeGo);
  addressBox_->setMaxLength(kAddressMaxLength);
  addressBox_->setFont(font.c_str(), static_cast<int>(fh * 0.6f));
  addressBox_->setFontColor(Color3B{0, 0, 0});
  addressBox_->setPlaceHolder("192.168.1.20:47610");
  // Restores the last address joined, trimmed, from the user defaults; one longer than the box
  // allows is dropped.
  std::string remembered = trimmed(userDefaultsGetString(settings::kNetplayJoinAddress.name));
  if (remembered.size() > static_cast<std::size_t>(kAddressMaxLength)) remembered.clear();
  addressBox_->setText(remembered.c_str());
  // As the box's delegate, the screen gets the return key in onReturnKey.
  addressBox_->setDelegate(this);
  addressBox_->setPosition(SGPoint(w / 2, h * 0.68f));
  panel->addChildWithZOrder(addressBox_, 1);

  statusLabel_ = SGLabelTTF::createWithDimensions("", font.c_str(), SGSize(w * 0.9f, h * 0.38f),
                                                  kTextAlignmentCenter, small);
  if (statusLabel_ == nullptr) return false;
  statusLabel_->setPosition(SGPoint(w / 2, h * 0.4f));
  panel->addChild(statusLabel_);
  // The screen opens with the hint shown in the normal colour.
  setStatus(text("netplay_hint"), false);

  // Keys: the field above the three buttons, which wrap left and right.
  registerFocusNode(hostButton_, {cancelButton_, joinButton_, addressField_, nullptr}, true);
  registerFocusNode(joinButton_, {hostButton_, cancelButton_, addressField_, nullptr}, false);
  registerFocusNode(cancelButton_, {joinButton_, hostButton_, addressField_, nullptr}, false);
  // Neighbours read left, right, up, down: from the field only down leads anywhere, to Join.
  registerFocusNode(addressField_, {nullptr, nullptr, nullptr, joinButton_}, false);

  // One-by-one touches at the shade priority, together with onTouchBegan claiming each touch while
  // visible, keep touches from the lobby underneath.
  setTouchMode(kSGTouchesOneByOne);
  setTouchPriority(kShadePriority);
  setTouchEnabled(true);
  return true;
}

// The per-frame update runs only while the screen is on stage.
void MatchMakerScreen::onEnter() {
  KelLayer::onEnter();
  scheduleUpdate();
}

// Covers the screen leaving without closeScreen, for example along with its scene: the transport
// is stopped unless a match is already made, the quieted layers come back and the owner is told.
// After closeScreen the mode is already closed, so only the update stops.
void MatchMakerScreen::onExit() {
  unscheduleUpdate();
  if (mode_ != Mode::kClosed) {
    // The scene went away under the screen: nothing is left to hear of a match.
    mode_ = Mode::kClosed;
    if (!transport_->isMatched()) transport_->stop();
    quietUnderlyingScreens(false);
    if (owner_ != nullptr) owner_->matchMakerClosed(this);
  }
  KelLayer::onExit();
}

// Every touch stops here: the lobby underneath waits.
bool MatchMakerScreen::onTouchBegan(SGTouch*, SGEvent*) { return isVisible(); }

void MatchMakerScreen::update(float) {
  if (mode_ == Mode::kClosed) return;
  // A dialog on top takes the input.
  const bool free = owner_ == nullptr || owner_->shown().empty();
  // Turning off both the menu's touches and key navigation while any netplay dialog shows keeps
  // the screen from acting under it; both come back on the first frame with no dialog.
  if (menu_ != nullptr) menu_->setEnabled(free);
  setNavigationEnabled(free);
  if ((mode_ == Mode::kHosting || mode_ == Mode::kJoining) && transport_->isMatched()) {
    // The match is found: the session manager has started the session; the lobby sends each side on.
    closeScreen();
  }
}

// Keeps the text in status_ even before the label exists, so status() can read it; an error shows
// in colour 206, anything else in white.
void MatchMakerScreen::setStatus(const std::string& message, bool error) {
  status_ = message;
  if (statusLabel_ == nullptr) return;
  statusLabel_->setString(message.c_str());
  statusLabel_->setColor(error ? colour(206) : Color3B{255, 255, 255});
}

// While it waits only Cancel is offered.
void MatchMakerScreen::setChoosing(bool choosing) {
  // The field, Host and Join are hidden and disabled together with the edit box and its caption.
  for (SGMenuItem* item : {hostButton_, joinButton_, addressField_}) {
    item->setEnabled(choosing);
    item->setVisible(choosing);
  }
  addressBox_->setEnabled(choosing);
  addressBox_->setVisible(choosing);
  addressCaption_->setVisible(choosing);
  // Leaving the choice also closes any open keyboard and moves the key focus to Cancel, then
  // registers Cancel with no neighbours, so the keys cannot reach the hidden items.
  if (!choosing) {
    addressBox_->getImpl()->closeKeyboard();
    if (getFocusedNode() != cancelButton_) moveFocus(getFocusedNode(), cancelButton_);
    registerFocusNode(cancelButton_, {}, true);
  }
}

// Acts only while choosing. The stored port is clamped into 0 to 65535 before it is narrowed, so
// 70000 becomes 65535 and -1 becomes 0; port 0 gets no second attempt.
void MatchMakerScreen::host(SGObject*) {
  if (mode_ != Mode::kChoosing) return;
  const int stored = userDefaultsGetIntOr(settings::kNetplayHostPort.name, settings::kNetplayDefaultHostPort);
  const uint16_t port = static_cast<uint16_t>(std::clamp(stored, 0, 65535));
  std::string error;
  // Every address of both families: the addresses shown below, IPv4 and IPv6, all take a join.
  bool ok = transport_->host(match::NewMultiGameCenter::kAnyAddress, port, &error);
  // The usual port is taken (another program, a second copy): any free one, shown to the player.
  if (!ok && port != 0) ok = transport_->host(match::NewMultiGameCenter::kAnyAddress, 0, &error);
  if (!ok) {
    setStatus(text("netplay_host_failed") + "\n" + error, true);
    return;
  }
  // The port shown is the one the transport listens on, which after the fallback differs from the
  // stored one.
  mode_ = Mode::kHosting;
  shownPort_ = transport_->listeningPort();
  shownAddresses_ = joinableAddresses();
  setStatus(hostingStatus(""), false);
  setChoosing(false);
}

// Addresses are joined with three spaces, and with none the netplay_no_address text is shown.
// News, when given, goes on its own line between the hosting heading and the port.
std::string MatchMakerScreen::hostingStatus(const std::string& news) const {
  std::string addresses;
  for (const std::string& a : shownAddresses_) addresses += (addresses.empty() ? "" : "   ") + a;
  if (addresses.empty()) addresses = text("netplay_no_address");
  return text("netplay_hosting") + "\n\n" + (news.empty() ? "" : news + "\n") + text("netplay_port") + ": " +
         std::to_string(shownPort_) + "\n" + text("netplay_addresses") + ": " + addresses;
}

// Acts only while choosing. The trimmed text must split into a name and a port before anything
// else happens; only then is it remembered, even if the transport's join fails afterwards.
void MatchMakerScreen::join(SGObject*) {
  if (mode_ != Mode::kChoosing) return;
  const std::string address = trimmed(addressBox_->getText());
  std::string name;
  uint16_t port = 0;
  if (!match::splitAddress(address, name, port)) {
    setStatus(text("netplay_bad_address"), true);
    return;
  }
  userDefaultsSetString(settings::kNetplayJoinAddress.name, address);
  std::string error;
  if (!transport_->join(address, &error)) {
    setStatus(text("netplay_join_failed") + "\n" + error, true);
    return;
  }
  mode_ = Mode::kJoining;
  // The status keeps the address being tried under the connecting text.
  setStatus(text("netplay_connecting") + "\n" + address, false);
  setChoosing(false);
}

// Unlike closeScreen alone, this stops the transport and posts the lobby error before closing;
// once a match is made it does nothing. The back key also comes here.
void MatchMakerScreen::cancel(SGObject*) {
  if (mode_ == Mode::kClosed) return;
  // Too late: the match is made and goes on.
  if (transport_->isMatched()) return;
  transport_->stop();
  postEmulatorLobbyErrorEvent();
  closeScreen();
}

void MatchMakerScreen::editAddress(SGObject*) {
  if (mode_ == Mode::kChoosing) addressBox_->getImpl()->openKeyboard();
}

void MatchMakerScreen::onReturnKey(SGEditBox*) {
  // The box ends its editing first; joining may take the screen down.
  retain();
  join();
  release();
}

// When the host waits on, only a hosting screen reacts, showing the reason in the error colour
// above its port and addresses; any other failure closes the screen.
void MatchMakerScreen::matchFailed(const MatchFailure& failure) {
  if (mode_ == Mode::kClosed) return;
  if (failure.hostWaitsOn) {
    if (mode_ != Mode::kHosting) return;
    setStatus(hostingStatus(text(reasonKey(failure.kind))), true);
    return;
  }
  // The join failed: the transport posts the lobby error; the screen goes as the platform's would.
  closeScreen();
}

// Setting the closed mode first makes repeat calls do nothing and makes the onExit triggered by
// the removal skip its own shut-down. The retain holds the screen through
// removeFromParentWithCleanup until the owner, told last, has autoreleased it.
void MatchMakerScreen::closeScreen() {
  if (mode_ == Mode::kClosed) return;
  mode_ = Mode::kClosed;
  retain();
  unscheduleUpdate();
  if (addressBox_ != nullptr) addressBox_->getImpl()->closeKeyboard();
  setNavigationEnabled(false);
  quietUnderlyingScreens(false);
  removeFromParentWithCleanup(true);
  if (owner_ != nullptr) owner_->matchMakerClosed(this);
  release();
}

// Quieting walks the running scene's direct children and switches off navigation and the keypad on
// each KelLayer other than this one that had navigation on, retaining each. Restoring turns them
// back on only where the layer still runs; a layer that left the scene meanwhile is just released.
void MatchMakerScreen::quietUnderlyingScreens(bool quiet) {
  if (quiet) {
    SGScene* scene = SGDirector::sharedDirector()->getRunningScene();
    SGArray* children = scene != nullptr ? scene->getChildren() : nullptr;
    for (unsigned i = 0; children != nullptr && i < children->count(); ++i) {
      auto* layer = dynamic_cast<KelLayer*>(static_cast<SGNode*>(children->objectAtIndex(i)));
      if (layer == nullptr || layer == this || !layer->isNavigationEnabled()) continue;
      layer->retain();
      quieted_.push_back(layer);
      layer->setNavigationEnabled(false);
      layer->setKeypadEnabled(false);
    }
    return;
  }
  for (KelLayer* layer : quieted_) {
    if (layer->isRunning()) {
      layer->setNavigationEnabled(true);
      layer->setKeypadEnabled(true);
    }
    layer->release();
  }
  quieted_.clear();
}
