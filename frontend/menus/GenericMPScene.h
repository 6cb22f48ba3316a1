// The base of the mode, ship and mission selections: the current emulator event handler while on stage, and
// the one way these screens leave for another.
#pragma once

#include "KelLayerEventHandler.h"
#include "InitialisedLayer.h"

namespace sg2d {
class SGScene;
}

class GenericMPScene : public KelLayerEventHandler {
 public:
  enum class Move { kNone, kFromTop, kFromBottom };
  static constexpr float kMoveSeconds = 0.3f;

  ~GenericMPScene() override;
  bool init() override;
  void onExit() override;

  const char* getHandlerName() override { return "GenericMPScene"; }
  virtual void scheduleReturnToMainMenu();
  virtual void emptyHook() {}
  void returnToMainMenu(float dt);

  // Leaves for the scene: navigation off, this screen's nodes removed, the scene shown. A null scene (no such
  // screen in this build) is refused and this screen stays as it was; false then.
  bool leaveFor(sg2d::SGScene* next, Move move);
  // The scene wrapped in the move's transition (null stays null).
  static sg2d::SGScene* withMove(sg2d::SGScene* next, Move move);
};

// A new autoreleased scene holding the layer (null when the layer is null).
sg2d::SGScene* sceneHolding(sg2d::SGNode* layer);

// A new initialised, autoreleased layer, or null when its init fails.
template <class Layer>
Layer* newInitialisedLayer() {
  return createInitialisedLayer<Layer>();
}
