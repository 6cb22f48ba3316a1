// The nearby-peer picker: a modal window over the running scene listing the players on the local
// network whose games answered, at most a screenful. Picking a row joins that player; nothing is
// joined otherwise. Cancel closes it and sends the lobby its error, so its buttons work again.
// It lives on the UI thread; the transport's answers are read there once a frame.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "SGLayer.h"
#include "picker_transport.h"

namespace sg2d {
class SGLabelTTF;
class SGMenu;
class SGMenuItem;
}  // namespace sg2d

class PeerPicker : public sg2d::SGLayerColor {
 public:
  static constexpr std::size_t kRows = match::GameKitDelegate::kMaxNearby;

  // A picker over that transport's answers; onClosed runs once when it goes by itself (cancelled, or
  // the pick could not be joined).
  static PeerPicker* create(match::GameKitDelegate* transport, std::function<void()> onClosed);

  // The rows as shown: "name (address)"; empty while nobody answered.
  std::vector<std::string> rowTexts() const;
  sg2d::SGMenuItem* rowButton(std::size_t index) const;
  sg2d::SGMenuItem* cancelButton() const { return cancel_; }
  // The line under the title: looking, connecting, or why the pick failed.
  std::string status() const;
  // The transport is forgotten (it or the window goes away).
  void detach();

  bool onTouchBegan(sg2d::SGTouch* touch, sg2d::SGEvent* event) override;
  void onExit() override;

 private:
  bool build();
  void refresh(float);
  void rebuildRows();
  void picked(sg2d::SGObject* sender);
  void cancelled(sg2d::SGObject* sender);
  void closeSelf();
  void setStatus(const std::string& text);

  match::GameKitDelegate* transport_ = nullptr;
  std::function<void()> onClosed_;
  std::vector<match::GameKitDelegate::NearbyPeer> shown_;
  bool joining_ = false;
  sg2d::SGLayerColor* panel_ = nullptr;
  sg2d::SGLabelTTF* status_ = nullptr;
  sg2d::SGMenu* rows_ = nullptr;
  sg2d::SGMenu* buttons_ = nullptr;
  sg2d::SGMenuItem* cancel_ = nullptr;
  std::vector<sg2d::SGMenuItem*> rowItems_;
  float panelWidth_ = 0, panelHeight_ = 0;
};
