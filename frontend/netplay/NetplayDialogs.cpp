#include "NetplayDialogs.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "EmuEvents.h"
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

}  // namespace

// One dialog: the shade over the window that swallows every touch, the panel and its button.
class NetplayDialogLayer : public SGLayerColor {
 public:
  static NetplayDialogLayer* create(NetplayDialogs* owner, AlertKind kind, const std::string& title,
                                    const std::string& message, const std::string& button, bool spinner) {
    auto* layer = new NetplayDialogLayer();
    if (!layer->initWithColor(Color4B{0, 0, 0, 160})) {
      delete layer;
      return nullptr;
    }
    layer->autorelease();
    layer->owner_ = owner;
    layer->shown_ = {kind, title, message, button, spinner};
    layer->build();
    return layer;
  }

  bool onTouchBegan(SGTouch*, SGEvent*) override { return isVisible(); }
  void pressed(SGObject*) {
    if (owner_ != nullptr) owner_->answered(this);
  }
  // Only the dialog on top is seen and answered.
  void setActive(bool active) {
    setVisible(active);
    if (menu_ != nullptr) menu_->setEnabled(active);
  }
  void forget() { owner_ = nullptr; }

  const NetplayDialogs::Shown& shown() const { return shown_; }
  SGMenuItem* button() const { return button_; }

 private:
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
      s->setPosition(SGPoint(w / 2, h * 0.38f));
      panel->addChild(s);
    }
    const float bw = w / 2.5f, bh = h / 5;
    SGLayerColor* face = SGLayerColor::createWithColorAndSize(Color4B{255, 255, 255, 255}, bw, bh);
    face->setColor(colour(201));
    SGLabelTTF* caption = SGLabelTTF::create(shown_.button.c_str(), font.c_str(), small);
    if (caption != nullptr) {
      caption->setPosition(SGPoint(bw / 2, bh / 2));
      face->addChild(caption);
    }
    SGNode* holder = SGNode::create();
    holder->setContentSize(SGSize(bw, bh));
    holder->addChild(face);
    button_ = SGMenuItemLabel::create(holder, this, menu_selector(NetplayDialogLayer::pressed));
    menu_ = SGMenu::createWithItem(button_);
    menu_->setTouchPriority(kButtonPriority);
    menu_->setPosition(SGPoint(0, 0));
    button_->setPosition(SGPoint(w / 2, h / 6 + bh / 4));
    panel->addChild(menu_);
  }

  NetplayDialogs* owner_ = nullptr;
  NetplayDialogs::Shown shown_;
  SGMenu* menu_ = nullptr;
  SGMenuItem* button_ = nullptr;
};

NetplayDialogs::NetplayDialogs(match::NewMultiGameCenter* transport)
    : transport_(transport), uiThread_(std::this_thread::get_id()) {}

NetplayDialogs::~NetplayDialogs() {
  // The director may be gone by now: only our own references go.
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
}

void NetplayDialogs::detachRootIfEmpty() {
  if (root_ == nullptr || !dialogs_.empty()) return;
  if (root_->isRunning()) root_->onExit();
  SGDirector* director = SGDirector::sharedDirector();
  if (director->getNotificationNode() == root_) director->setNotificationNode(nullptr);
}

void NetplayDialogs::showAlert(AlertKind kind, const std::string& title, const std::string& message,
                               const std::string& button) {
  if (!onUiThread()) {
    // Engine nodes belong to the UI thread.
    postToUiThread([this, kind, title, message, button] { showAlert(kind, title, message, button); });
    return;
  }
  const StringsLoader& strings = StringsLoader::getInstance();
  attachRoot();
  NetplayDialogLayer* layer =
      NetplayDialogLayer::create(this, kind, strings.getString(title), strings.getString(message),
                                 strings.getString(button), kind == AlertKind::kWait);
  if (layer == nullptr) return;
  for (NetplayDialogLayer* older : dialogs_) older->setActive(false);
  layer->retain();
  dialogs_.push_back(layer);
  root_->addChild(layer);
}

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

void NetplayDialogs::answered(NetplayDialogLayer* layer) {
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
  if (transport_ != nullptr) transport_->alertAnswered(kind, 0);
}

void NetplayDialogs::showMainMenu() {
  if (!onUiThread()) {
    postToUiThread([this] { showMainMenu(); });
    return;
  }
  if (SGScene* menu = SceneFactory::createScene(kSceneMainMenu)) SGDirector::sharedDirector()->replaceScene(menu);
}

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

void NetplayDialogs::showLobby() {
  if (!onUiThread()) {
    postToUiThread([this] { showLobby(); });
    return;
  }
  if (matchMaker_ != nullptr) return;
  matchMaker_ = MatchMakerScreen::openOverRunningScene(transport_, this);
  if (matchMaker_ != nullptr) matchMaker_->retain();
}

void NetplayDialogs::matchMakerClosed(MatchMakerScreen* screen) {
  if (screen != matchMaker_) return;
  matchMaker_ = nullptr;
  screen->autorelease();
}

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

std::vector<NetplayDialogs::Shown> NetplayDialogs::shown() const {
  std::vector<Shown> out;
  for (const NetplayDialogLayer* d : dialogs_) out.push_back(d->shown());
  return out;
}

SGMenuItem* NetplayDialogs::topButton() const { return dialogs_.empty() ? nullptr : dialogs_.back()->button(); }

void NetplayDialogs::clear() {
  dismissPeerPicker();
  if (matchMaker_ != nullptr) matchMaker_->closeScreen();
  for (NetplayDialogLayer* layer : dialogs_) {
    layer->forget();
    layer->removeFromParentWithCleanup(true);
    layer->release();
  }
  dialogs_.clear();
  if (root_ != nullptr && root_->isRunning()) root_->onExit();
  if (root_ != nullptr) {
    SGDirector* director = SGDirector::sharedDirector();
    if (director->getNotificationNode() == root_) director->setNotificationNode(nullptr);
    root_->release();
    root_ = nullptr;
  }
}
