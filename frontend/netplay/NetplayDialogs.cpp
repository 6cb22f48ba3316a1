/*
 * Shows the netplay alerts, the peer picker and the match maker for the transport, and keeps every
 * engine change on the UI thread by reposting calls made from other threads. Alerts are
 * NetplayDialogLayer nodes stacked under one retained root, which is set as the director's
 * notification node so they draw above any scene. Only the newest is visible and takes keys, which
 * the owner takes as the keyboard and keypad modal delegate while the root is attached. A press or
 * key reaches answered, which unstacks the dialog, reactivates the one below and reports the kind
 * and button index to the transport; clear takes everything down and drops the root.
 */
#include "NetplayDialogs.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "EmuEvents.h"
#include "KelLayer.h"
#include "KeyBindings.h"
#include "PeerPicker.h"
#include "MatchMakerScreen.h"
#include "SGActionComposite.h"
#include "SGActionProperty.h"
#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGLayer.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SceneFactory.h"
#include "StringsLoader.h"
#include "UiToolkit.h"
#include "netplay_look.h"

using namespace sg2d;
using match::AlertKind;

namespace {

// The dialogs' colours: 200 the panel, 201 the button, 202 the spinner.
using netplaylook::colour;
using netplaylook::kButtonPriority;
using netplaylook::kShadePriority;

// Eight dots on a ring that turns once a second.
SGNode* makeSpinner(float radius) {
  // The dots sit every 45 degrees around the ring's origin, each centred on its point, with
  // opacity stepping from 80 to 234 so that the ring fades one way round. With radius 12 the dots
  // are 4 wide, because 12/3 falls to the floor of 4.
  SGNode* ring = SGNode::create();
  const float dot = std::max(4.0f, radius / 3);
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 3.14159265f / 4;
    SGLayerColor* d = SGLayerColor::createWithColorAndSize(Color4B{255, 255, 255, 255}, dot, dot);
    d->setColor(colour(202));
    d->setOpacity(static_cast<SGubyte>(80 + 22 * i));
    d->setIgnoreAnchorPointForPosition(false);
    d->setAnchorPoint(SGPoint(0.5f, 0.5f));
    d->setPosition(SGPoint(radius * std::cos(a), radius * std::sin(a)));
    ring->addChild(d);
  }
  ring->runAction(SGRepeatForever::create(SGRotateBy::create(1.0f, 360.0f)));
  return ring;
}

// Whether a player's B is bound to the key: a pad's B arrives as that code while the game's mapping is
// loaded (a paused game), and leaves a dialog as back does.
bool boundToB(int keyCode) {
  // Checks each simultaneous player's keyboard binding for B; one match is enough.
  for (int p = 0; p < KeyBindings::simultaneousPlayers(); ++p) {
    const KeyBindings::BindingMap bindings = KeyBindings::getInstance().currentBindings(p, KeyBindings::kKindKeyboard);
    const auto it = bindings.find(KeyBindings::kB);
    if (it != bindings.end() && it->second == keyCode) return true;
  }
  return false;
}

}  // namespace

// One dialog: the shade over the window that swallows every touch, the panel and its buttons.
class NetplayDialogLayer : public SGLayerColor {
 public:
  // With no buttons there is no dialog. The leaving index, the one that back or B chooses, is
  // clamped into the button range, so -1 becomes 0, and 5 with two buttons becomes 1.
  static NetplayDialogLayer* create(NetplayDialogs* owner, AlertKind kind, const std::string& title,
                                    const std::string& message, const std::vector<std::string>& buttons,
                                    int leaving, bool spinner) {
    if (buttons.empty()) return nullptr;
    auto* layer = new NetplayDialogLayer();
    if (!layer->initWithColor(Color4B{0, 0, 0, 160})) {
      delete layer;
      return nullptr;
    }
    layer->autorelease();
    layer->owner_ = owner;
    layer->leaving_ = std::clamp(leaving, 0, static_cast<int>(buttons.size()) - 1);
    layer->shown_ = {kind, title, message, buttons[static_cast<size_t>(layer->leaving_)], spinner, buttons,
                     layer->leaving_};
    layer->build();
    return layer;
  }

  // Coming on stage restarts the key delay and starts the frame updates that count it.
  void onEnter() override {
    SGLayerColor::onEnter();
    // The focus shows as the screens show theirs: the button is selected.
    if (SGMenuItem* b = button()) b->select();
    restartAnswerDelay();
    scheduleUpdate();
  }
  void update(float dt) override {
    // The frame it came up in had run its time before it was drawn.
    if (!counting_) {
      counting_ = true;
      return;
    }
    shownFor_ += dt;
  }
  bool onTouchBegan(SGTouch*, SGEvent*) override { return isVisible(); }
  // The sender is looked up among this dialog's own buttons and its index is reported; a press
  // after forget, or from any other item, is ignored.
  void pressed(SGObject* sender) {
    const auto it = std::find(buttons_.begin(), buttons_.end(), sender);
    if (owner_ != nullptr && it != buttons_.end()) owner_->answered(this, static_cast<int>(it - buttons_.begin()));
  }
  // A key press, read as every screen reads it.
  void pressKey(int keyCode) {
    // Left and up step the focus back, right and down step it forward; activate and the leaving
    // choice both wait for the key delay.
    switch (KelLayer::keyAction(keyCode)) {
      case KelLayer::KeyAction::kLeft:
      case KelLayer::KeyAction::kUp: moveFocus(-1); break;
      case KelLayer::KeyAction::kRight:
      case KelLayer::KeyAction::kDown: moveFocus(1); break;
      case KelLayer::KeyAction::kActivate:
        if (takesAnswers()) choose(shown_.focus);
        break;
      case KelLayer::KeyAction::kBack: chooseLeaving(); break;
      case KelLayer::KeyAction::kNone:
        if (boundToB(keyCode)) chooseLeaving();
        break;
    }
  }
  void chooseLeaving() {
    if (takesAnswers()) choose(leaving_);
  }
  // Only the dialog on top is seen and answered; one shown again is new to the player.
  void setActive(bool active) {
    // Coming back on top restarts the key delay, so a key meant for the dialog above does not
    // answer this one.
    if (active && !isVisible()) restartAnswerDelay();
    setVisible(active);
    if (menu_ != nullptr) menu_->setEnabled(active);
  }
  // A key chooses a button only once the dialog has been up for a moment (taps are always deliberate).
  bool takesAnswers() const { return shownFor_ >= NetplayDialogs::kKeyAnswerDelay; }
  // Cuts the link to the owner, so that a late press no longer reaches answered; the owner calls
  // this whenever it drops a dialog.
  void forget() { owner_ = nullptr; }

  const NetplayDialogs::Shown& shown() const { return shown_; }
  // The focused button, or null when no buttons were made.
  SGMenuItem* button() const { return buttons_.empty() ? nullptr : buttons_[static_cast<size_t>(shown_.focus)]; }

 private:
  void restartAnswerDelay() {
    shownFor_ = 0;
    counting_ = false;
  }
  // The buttons wrap around.
  void moveFocus(int step) {
    // Fewer than two buttons leaves the focus where it is. With three buttons and focus 0, a step
    // of -1 gives (0 - 1 + 3) % 3 = 2.
    const int n = static_cast<int>(buttons_.size());
    if (n < 2) return;
    buttons_[static_cast<size_t>(shown_.focus)]->unselect();
    shown_.focus = (shown_.focus + step + n) % n;
    buttons_[static_cast<size_t>(shown_.focus)]->select();
  }
  // As a tap on it: the item's own activation calls `pressed`.
  void choose(int index) {
    // retain keeps the dialog alive through activate, because the press can make the owner remove
    // and release it.
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
    retain();
    buttons_[static_cast<size_t>(index)]->activate();
    release();
  }

  // The panel is at most 640 by 320 and centred; the title is near its top and the message sits in
  // a box a third of the panel high, raised when a spinner goes below it.
  void build() {
    setTouchMode(kSGTouchesOneByOne);
    setTouchPriority(kShadePriority);
    setTouchEnabled(true);
    const SGSize win = SGDirector::sharedDirector()->getWinSize();
    const float w = std::min(win.width * 0.8f, 640.0f), h = std::min(win.height * 0.6f, 320.0f);
    SGLayerColor* panel = SGLayerColor::createWithColorAndSize(Color4B{255, 255, 255, 255}, w, h);
    panel->setColor(colour(200));
    panel->setPosition(SGPoint((win.width - w) / 2, (win.height - h) / 2));
    addChild(panel);
    const std::string font = UiToolkit::getFontName();
    const float big = std::max(16.0f, h / 9), small = std::max(12.0f, h / 13);
    if (SGLabelTTF* t = SGLabelTTF::create(shown_.title.c_str(), font.c_str(), big)) {
      t->setPosition(SGPoint(w / 2, h - h / 7));
      panel->addChild(t);
    }
    if (SGLabelTTF* m = SGLabelTTF::createWithDimensions(shown_.message.c_str(), font.c_str(), SGSize(w * 0.9f, h / 3),
                                                         kTextAlignmentCenter, small)) {
      m->setPosition(SGPoint(w / 2, shown_.spinner ? h * 0.62f : h * 0.55f));
      panel->addChild(m);
    }
    if (shown_.spinner) {
      SGNode* s = makeSpinner(h / 14);
      s->setPosition(SGPoint(w / 2, h * 0.44f));
      panel->addChild(s);
    }
    // The buttons share nine tenths of the panel's width in one row, with room between them for the focused
    // one, which is drawn grown; above them room for the spinner.
    const int n = static_cast<int>(shown_.buttons.size());
    // With w 640 and two buttons, slot is 288 and bw is min(256, 236.8) = 236.8; each button is
    // centred in its slot, the first at 32 + 144 = 176.
    const float slot = w * 0.9f / static_cast<float>(n);
    const float bw = std::min(w / 2.5f, slot - w * 0.08f), bh = h / 5;
    menu_ = SGMenu::create();
    // Without a menu no buttons are made, and button() then gives null.
    if (menu_ == nullptr) return;
    menu_->setTouchPriority(kButtonPriority);
    menu_->setPosition(SGPoint(0, 0));
    for (int i = 0; i < n; ++i) {
      SGLayerColor* face = SGLayerColor::createWithColorAndSize(Color4B{255, 255, 255, 255}, bw, bh);
      face->setColor(colour(201));
      if (SGLabelTTF* caption = SGLabelTTF::create(shown_.buttons[static_cast<size_t>(i)].c_str(), font.c_str(), small)) {
        UiToolkit::shrinkLabelToFit(caption, bw, bh, 0.9f, 0.8f);
        caption->setPosition(SGPoint(bw / 2, bh / 2));
        face->addChild(caption);
      }
      SGNode* holder = SGNode::create();
      holder->setContentSize(SGSize(bw, bh));
      holder->addChild(face);
      // Each item calls pressed with itself as the sender, which is how its index is found.
      SGMenuItem* item = SGMenuItemLabel::create(holder, this, menu_selector(NetplayDialogLayer::pressed));
      item->setPosition(SGPoint(w * 0.05f + slot * (static_cast<float>(i) + 0.5f), h * 0.2f));
      menu_->addChild(item);
      buttons_.push_back(item);
    }
    panel->addChild(menu_);
  }

  NetplayDialogs* owner_ = nullptr;
  NetplayDialogs::Shown shown_;
  int leaving_ = 0;
  SGMenu* menu_ = nullptr;
  std::vector<SGMenuItem*> buttons_;  // children of the menu
  float shownFor_ = 0;    // the director's time since it came up (or came back on top)
  bool counting_ = false;
};

// Holds the transport without owning it and records the id of the constructing thread.
NetplayDialogs::NetplayDialogs(match::NewMultiGameCenter* transport)
    : transport_(transport), uiThread_(std::this_thread::get_id()) {}

NetplayDialogs::~NetplayDialogs() {
  // The director may be gone by now: only our own references go.
  takeKeys(false);
  // The picker is detached before its reference goes, and each dialog forgets its owner so that no
  // press reaches this object after it is gone.
  if (picker_ != nullptr) {
    picker_->detach();
    picker_->release();
  }
  if (matchMaker_ != nullptr) matchMaker_->release();
  for (NetplayDialogLayer* layer : dialogs_) {
    layer->forget();
    layer->release();
  }
  if (root_ != nullptr) root_->release();
}

// Creates the root once and keeps it retained; it is installed as the notification node and
// entered only when it is not already that node, and the keys are taken on every call.
void NetplayDialogs::attachRoot() {
  SGDirector* director = SGDirector::sharedDirector();
  if (root_ == nullptr) {
    root_ = SGNode::create();
    root_->retain();
  }
  if (director->getNotificationNode() != root_) {
    director->setNotificationNode(root_);
    // Not part of any scene: it runs (actions, touches) only when told.
    if (!root_->isRunning()) root_->onEnter();
  }
  takeKeys(true);
}

// Giving the keys back clears only a dispatcher whose modal delegate is still this object, so a
// delegate set by anything else meanwhile stays.
void NetplayDialogs::takeKeys(bool take) {
  if (!SGDirector::hasSharedDirector()) return;
  SGDirector* director = SGDirector::sharedDirector();
  SGKeyboardDispatcher* keyboard = director->getKeyboardDispatcher();
  SGKeypadDispatcher* keypad = director->getKeypadDispatcher();
  if (take) {
    if (keyboard != nullptr) keyboard->setModalDelegate(this);
    if (keypad != nullptr) keypad->setModalDelegate(this);
    return;
  }
  if (keyboard != nullptr && keyboard->getModalDelegate() == this) keyboard->setModalDelegate(nullptr);
  if (keypad != nullptr && keypad->getModalDelegate() == this) keypad->setModalDelegate(nullptr);
}

// Keys go only to the dialog on top; with no dialogs they are dropped.
void NetplayDialogs::onKeyPressed(int keyCode, void*) {
  if (!dialogs_.empty()) dialogs_.back()->pressKey(keyCode);
}

void NetplayDialogs::onBackKey() {
  if (!dialogs_.empty()) dialogs_.back()->chooseLeaving();
}

// Acts only once the last dialog is gone: the keys are given back and the root leaves the stage,
// but stays retained for the next alert.
void NetplayDialogs::detachRootIfEmpty() {
  if (root_ == nullptr || !dialogs_.empty()) return;
  takeKeys(false);
  if (root_->isRunning()) root_->onExit();
  SGDirector* director = SGDirector::sharedDirector();
  if (director->getNotificationNode() == root_) director->setNotificationNode(nullptr);
}

void NetplayDialogs::showAlert(AlertKind kind, const std::string& title, const std::string& message,
                               const std::string& button) {
  showAlert(kind, title, message, std::vector<std::string>{button}, 0);
}

// Title, message and button captions are string-table keys, looked up here, and a wait alert gets
// the spinner. Older dialogs are hidden so that the new one is the only active one, and the stack
// holds its own reference to it.
void NetplayDialogs::showAlert(AlertKind kind, const std::string& title, const std::string& message,
                               const std::vector<std::string>& buttons, int leaving) {
  if (!onUiThread()) {
    // Engine nodes belong to the UI thread.
    postToUiThread([this, kind, title, message, buttons, leaving] { showAlert(kind, title, message, buttons, leaving); });
    return;
  }
  const StringsLoader& strings = StringsLoader::getInstance();
  std::vector<std::string> captions;
  for (const std::string& b : buttons) captions.push_back(strings.getString(b));
  NetplayDialogLayer* layer = NetplayDialogLayer::create(this, kind, strings.getString(title), strings.getString(message),
                                                         captions, leaving, kind == AlertKind::kWait);
  if (layer == nullptr) return;
  attachRoot();
  for (NetplayDialogLayer* older : dialogs_) older->setActive(false);
  layer->retain();
  dialogs_.push_back(layer);
  root_->addChild(layer);
}

// Removes every dialog of that kind, wherever it sits in the stack, then activates whichever is
// now on top.
void NetplayDialogs::dismissAlert(AlertKind kind) {
  if (!onUiThread()) {
    postToUiThread([this, kind] { dismissAlert(kind); });
    return;
  }
  for (auto it = dialogs_.begin(); it != dialogs_.end();) {
    if ((*it)->shown().kind != kind) {
      ++it;
      continue;
    }
    NetplayDialogLayer* layer = *it;
    it = dialogs_.erase(it);
    layer->forget();
    layer->removeFromParentWithCleanup(true);
    layer->release();
  }
  if (!dialogs_.empty()) dialogs_.back()->setActive(true);
  detachRootIfEmpty();
}

// A layer no longer in the stack is ignored. The kind is read before the layer is taken down, and
// the retain, release and autorelease keep it alive until the press that called here has returned.
void NetplayDialogs::answered(NetplayDialogLayer* layer, int button) {
  auto it = std::find(dialogs_.begin(), dialogs_.end(), layer);
  if (it == dialogs_.end()) return;
  const AlertKind kind = layer->shown().kind;
  dialogs_.erase(it);
  layer->forget();
  layer->retain();  // the menu item that called here lives inside it until the press returns
  layer->removeFromParentWithCleanup(true);
  layer->release();
  layer->autorelease();
  if (!dialogs_.empty()) dialogs_.back()->setActive(true);
  detachRootIfEmpty();
  // The transport hears last, after the stack is settled, so an alert it shows in reply goes on
  // top.
  if (transport_ != nullptr) transport_->alertAnswered(kind, button);
}

void NetplayDialogs::showMainMenu() {
  if (!onUiThread()) {
    postToUiThread([this] { showMainMenu(); });
    return;
  }
  // Replaces the running scene with a new main menu, when one can be made.
  if (SGScene* menu = SceneFactory::createScene(kSceneMainMenu)) SGDirector::sharedDirector()->replaceScene(menu);
}

// At most one picker at a time: it is added to the running scene at the highest z-order and
// retained here, and its closing callback gives that reference back.
void NetplayDialogs::showPeerPicker(match::GameKitDelegate& transport) {
  if (!onUiThread()) {
    postToUiThread([this, t = &transport] { showPeerPicker(*t); });
    return;
  }
  SGScene* scene = SGDirector::sharedDirector()->getRunningScene();
  // One that left with its scene is replaced.
  if (picker_ != nullptr && !picker_->isRunning()) dismissPeerPicker();
  if (picker_ != nullptr || scene == nullptr) return;
  PeerPicker* picker = PeerPicker::create(&transport, [this] {
    // It closed by itself (cancelled, or the pick failed).
    if (picker_ != nullptr) picker_->release();
    picker_ = nullptr;
  });
  if (picker == nullptr) return;
  picker->retain();
  picker_ = picker;
  // Under the netplay dialogs, which sit on the notification node above every scene.
  scene->addChildWithZOrder(picker, INT_MAX);
}

// Clearing picker_ before detaching means the closing callback, if it runs, finds nothing to
// release a second time.
void NetplayDialogs::dismissPeerPicker() {
  if (!onUiThread()) {
    postToUiThread([this] { dismissPeerPicker(); });
    return;
  }
  if (picker_ == nullptr) return;
  PeerPicker* picker = picker_;
  picker_ = nullptr;
  picker->detach();
  picker->removeFromParentWithCleanup(true);
  picker->release();
}

// At most one match maker at a time; the retain here is given back through the autorelease in
// matchMakerClosed.
void NetplayDialogs::showLobby() {
  if (!onUiThread()) {
    postToUiThread([this] { showLobby(); });
    return;
  }
  if (matchMaker_ != nullptr) return;
  matchMaker_ = MatchMakerScreen::openOverRunningScene(transport_, this);
  if (matchMaker_ != nullptr) matchMaker_->retain();
}

// Any screen but the current one is ignored.
void NetplayDialogs::matchMakerClosed(MatchMakerScreen* screen) {
  if (screen != matchMaker_) return;
  matchMaker_ = nullptr;
  screen->autorelease();
}

// A host that waits on, with a screen open, tells that screen; without a screen it falls back to
// the base class's handling. A failed join closes any screen and shows a refused alert with the
// reason key as its message.
void NetplayDialogs::matchFailed(const match::MatchFailure& failure) {
  if (!onUiThread()) {
    postToUiThread([this, failure] { matchFailed(failure); });
    return;
  }
  if (failure.hostWaitsOn && matchMaker_ != nullptr) {
    // The host refused that player and waits on: the screen says why.
    matchMaker_->matchFailed(failure);
    return;
  }
  if (failure.hostWaitsOn) {
    match::MatchDialogs::matchFailed(failure);
    return;
  }
  if (matchMaker_ != nullptr) matchMaker_->matchFailed(failure);
  showAlert(AlertKind::kRefused, "game_name", MatchMakerScreen::reasonKey(failure.kind), "Ok");
}

// One entry per stacked dialog, oldest first.
std::vector<NetplayDialogs::Shown> NetplayDialogs::shown() const {
  std::vector<Shown> out;
  for (const NetplayDialogLayer* d : dialogs_) out.push_back(d->shown());
  return out;
}

// The focused button of the top dialog, or null when no dialog is shown.
SGMenuItem* NetplayDialogs::topButton() const { return dialogs_.empty() ? nullptr : dialogs_.back()->button(); }

// Takes down the picker, the match maker and every dialog and gives the keys back; unlike
// detachRootIfEmpty it also releases the root, so the next alert makes a new one.
void NetplayDialogs::clear() {
  dismissPeerPicker();
  if (matchMaker_ != nullptr) matchMaker_->closeScreen();
  for (NetplayDialogLayer* layer : dialogs_) {
    layer->forget();
    layer->removeFromParentWithCleanup(true);
    layer->release();
  }
  dialogs_.clear();
  takeKeys(false);
  if (root_ != nullptr && root_->isRunning()) root_->onExit();
  if (root_ != nullptr) {
    SGDirector* director = SGDirector::sharedDirector();
    if (director->getNotificationNode() == root_) director->setNotificationNode(nullptr);
    root_->release();
    root_ = nullptr;
  }
}
