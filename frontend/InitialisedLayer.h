// The one way the screens make a layer: new, its own init, autoreleased; null when the init fails.
#pragma once

template <class Layer>
Layer* createInitialisedLayer() {
  auto* layer = new Layer();
  if (!layer->init()) {
    delete layer;
    return nullptr;
  }
  layer->autorelease();
  return layer;
}
