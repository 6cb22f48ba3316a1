// What the online screens share: making a layer and its scene, and leaving a screen for another scene of the
// factory (staying where it is when this build has none).
#pragma once

#include "SGScene.h"
#include "InitialisedLayer.h"

class KelLayer;

namespace online {

// A new autoreleased layer after its own init; null when that fails.
template <class Layer>
Layer* createLayer() {
  return createInitialisedLayer<Layer>();
}

// A new scene holding a new layer; null when the layer cannot be made.
template <class Layer>
sg2d::SGScene* sceneWith() {
  Layer* layer = createLayer<Layer>();
  sg2d::SGScene* scene = layer != nullptr ? sg2d::SGScene::create() : nullptr;
  if (scene != nullptr) scene->addChild(layer);
  return scene;
}

enum class MoveIn { kNone, kFromTop, kFromBottom };

// Replaces the running scene with `next` (moving in over `seconds`), after switching the layer's navigation off
// and taking its children down. False, with nothing changed, for a null scene.
bool leaveFor(KelLayer* layer, sg2d::SGScene* next, MoveIn move = MoveIn::kNone, float seconds = 0);

}  // namespace online
