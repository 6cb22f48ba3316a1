/*
 * Builds and runs the nearby-peer picker. create makes a dimmed full-window layer, and build puts
 * a panel on it with a title, a status line, a menu of peer rows and a cancel button, then
 * schedules refresh every frame. refresh copies the transport's nearby peers, cut to kRows, and
 * redraws the rows only when that list changes. A successful pick switches refresh to watching the
 * join. Cancel, or a join that ends neither connected nor matched, goes through closeSelf, which
 * detaches from the transport before the layer removes itself.
 */
#include "PeerPicker.h"

#include <algorithm>
#include <cstdio>

#include "SGDirector.h"
#include "SGLabelTTF.h"
#include "SGMenu.h"
#include "SGMenuItem.h"
#include "StringsLoader.h"
#include "UiToolkit.h"
#include "netplay_look.h"

using namespace sg2d;

namespace {

// The picker's colours: 210 the panel, 211 a row, 212 the cancel button.
using netplaylook::colour;
using netplaylook::kButtonPriority;
using netplaylook::kShadePriority;

std::string text(const char* key) { return StringsLoader::getInstance().getString(key); }

std::string rowText(const match::GameKitDelegate::NearbyPeer& p) { return p.name + "  (" + p.address + ")"; }

// A flat face of one colour with a caption, as a menu item.
SGMenuItem* faceItem(const std::string& caption, int colourIndex, float w, float h, SGObject* target,
                     MenuSelector selector) {
  SGLayerColor* face = SGLayerColor::createWithColorAndSize(Color4B{255, 255, 255, 255}, w, h);
  face->setColor(colour(colourIndex));
  const std::string font = UiToolkit::getFontName();
  // The caption box is 94% of the face's width and 80% of its height. Its font is 42% of the
  // height but never under 12, so a face 50 high gets 21.
  if (SGLabelTTF* label = SGLabelTTF::createWithDimensionsAndAlignments(
          caption.c_str(), font.c_str(), SGSize(w * 0.94f, h * 0.8f), kTextAlignmentCenter,
          kVerticalTextAlignmentCenter, std::max(12.0f, h * 0.42f))) {
    label->setPosition(SGPoint(w / 2, h / 2));
    face->addChild(label);
  }
  SGNode* holder = SGNode::create();
  holder->setContentSize(SGSize(w, h));
  holder->addChild(face);
  return SGMenuItemLabel::create(holder, target, selector);
}

}  // namespace

// Returns an autoreleased picker over a black shade at alpha 160, or null after deleting it when
// the layer or its panel cannot be made.
PeerPicker* PeerPicker::create(match::GameKitDelegate* transport, std::function<void()> onClosed) {
  auto* picker = new PeerPicker();
  picker->transport_ = transport;
  picker->onClosed_ = std::move(onClosed);
  if (!picker->initWithColor(Color4B{0, 0, 0, 160}) || !picker->build()) {
    delete picker;
    return nullptr;
  }
  picker->autorelease();
  return picker;
}

bool PeerPicker::build() {
  // Touches come one by one at the shade's priority, below the menus' button priority.
  // onTouchBegan claims each one while the picker is visible, so nothing beneath it gets a touch.
  setTouchMode(kSGTouchesOneByOne);
  setTouchPriority(kShadePriority);
  setTouchEnabled(true);
  const SGSize win = SGDirector::sharedDirector()->getWinSize();
  panelWidth_ = std::min(win.width * 0.8f, 720.0f);
  panelHeight_ = win.height * 0.9f;
  panel_ = SGLayerColor::createWithColorAndSize(Color4B{255, 255, 255, 255}, panelWidth_, panelHeight_);
  if (panel_ == nullptr) return false;
  panel_->setColor(colour(210));
  panel_->setPosition(SGPoint((win.width - panelWidth_) / 2, (win.height - panelHeight_) / 2));
  addChild(panel_);
  const float w = panelWidth_, h = panelHeight_, line = h / (kRows + 5);
  const std::string font = UiToolkit::getFontName();
  if (SGLabelTTF* title = SGLabelTTF::create(text("picker_title").c_str(), font.c_str(), std::max(16.0f, line * 0.6f))) {
    title->setPosition(SGPoint(w / 2, h - line * 0.8f));
    panel_->addChild(title);
  }
  status_ = SGLabelTTF::createWithDimensions(text("picker_looking").c_str(), font.c_str(), SGSize(w * 0.9f, line),
                                             kTextAlignmentCenter, std::max(12.0f, line * 0.4f));
  if (status_ != nullptr) {
    status_->setPosition(SGPoint(w / 2, h - line * 1.8f));
    panel_->addChild(status_);
  }
  // The rows have a menu of their own, so rebuildRows can empty it without touching the cancel
  // button.
  rows_ = SGMenu::create();
  rows_->setTouchPriority(kButtonPriority);
  rows_->setPosition(SGPoint(0, 0));
  panel_->addChild(rows_);
  cancel_ = faceItem(text("picker_cancel"), 212, w / 3, line * 0.9f, this, menu_selector(PeerPicker::cancelled));
  buttons_ = SGMenu::createWithItem(cancel_);
  buttons_->setTouchPriority(kButtonPriority);
  buttons_->setPosition(SGPoint(0, 0));
  cancel_->setPosition(SGPoint(w / 2, line * 0.9f));
  panel_->addChild(buttons_);
  schedule(schedule_selector(PeerPicker::refresh));
  return true;
}

bool PeerPicker::onTouchBegan(SGTouch*, SGEvent*) { return isVisible(); }

void PeerPicker::onExit() {
  unschedule(schedule_selector(PeerPicker::refresh));
  SGLayerColor::onExit();
}

void PeerPicker::detach() {
  transport_ = nullptr;
  onClosed_ = nullptr;
  unschedule(schedule_selector(PeerPicker::refresh));
}

void PeerPicker::setStatus(const std::string& line) {
  if (status_ != nullptr) status_->setString(line.c_str());
}

std::string PeerPicker::status() const { return status_ != nullptr ? status_->getString() : std::string(); }

std::vector<std::string> PeerPicker::rowTexts() const {
  std::vector<std::string> out;
  for (const auto& p : shown_) out.push_back(rowText(p));
  return out;
}

SGMenuItem* PeerPicker::rowButton(std::size_t index) const {
  return index < rowItems_.size() ? rowItems_[index] : nullptr;
}

void PeerPicker::refresh(float) {
  if (transport_ == nullptr) return;
  if (joining_) {
    // The pick could not be joined: the transport has told the lobby; this side leaves the network.
    if (!transport_->isConnected() && !transport_->isMatched()) {
      transport_->teardownSession();
      closeSelf();
    }
    return;
  }
  auto now = transport_->nearbyPeers();
  // Peers past kRows are dropped, so every row fits the panel.
  if (now.size() > kRows) now.resize(kRows);
  const auto same = [](const auto& a, const auto& b) {
    return a.name == b.name && a.address == b.address && a.port == b.port;
  };
  // The rows are redrawn only when a name, address or port differs, or the order changes. An
  // unchanged list keeps its items, so a press in progress is not lost to a rebuild every frame.
  if (now.size() == shown_.size() && std::equal(now.begin(), now.end(), shown_.begin(), same)) return;
  shown_ = std::move(now);
  rebuildRows();
}

void PeerPicker::rebuildRows() {
  rows_->removeAllChildrenWithCleanup(true);
  rowItems_.clear();
  const float w = panelWidth_, h = panelHeight_, line = h / (kRows + 5);
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    SGMenuItem* item = faceItem(rowText(shown_[i]), 211, w * 0.86f, line * 0.86f, this, menu_selector(PeerPicker::picked));
    // The tag is the row's index into shown_; picked reads it back and checks it against the
    // list's size.
    item->setTag(static_cast<int>(i));
    item->setPosition(SGPoint(w / 2, h - line * (2.9f + static_cast<float>(i))));
    rows_->addChild(item);
    rowItems_.push_back(item);
  }
}

void PeerPicker::picked(SGObject* sender) {
  auto* item = dynamic_cast<SGMenuItem*>(sender);
  if (transport_ == nullptr || joining_ || item == nullptr) return;
  const auto index = static_cast<std::size_t>(item->getTag());
  if (index >= shown_.size()) return;
  const match::GameKitDelegate::NearbyPeer peer = shown_[index];
  std::string error;
  if (!transport_->connectToPeer(peer, &error)) {
    // Gone from the list since it was drawn: the next refresh shows what is there now.
    setStatus(text("picker_failed"));
    std::fprintf(stderr, "picker: cannot join %s: %s\n", peer.name.c_str(), error.c_str());
    return;
  }
  // From here picked ignores presses and refresh only watches the join, closing the picker once
  // the transport is neither connected nor matched.
  joining_ = true;
  rows_->setEnabled(false);
  setStatus(text("picker_connecting") + " " + peer.name);
}

void PeerPicker::cancelled(SGObject*) {
  if (transport_ == nullptr) return;
  // The transport is kept aside because detach inside closeSelf clears transport_. pickerCancelled
  // is told only after the layer is gone.
  match::GameKitDelegate* t = transport_;
  closeSelf();
  t->pickerCancelled();
}

void PeerPicker::closeSelf() {
  // onClosed_ is moved out before detach clears it and is run last, after removal, so it runs at
  // most once.
  std::function<void()> closed = std::move(onClosed_);
  detach();
  // The menu item that called here lives inside this layer until the press returns.
  retain();
  removeFromParentWithCleanup(true);
  // This autorelease balances the retain above, so the layer is freed only when the pool drains,
  // after the press has returned.
  autorelease();
  if (closed) closed();
}
