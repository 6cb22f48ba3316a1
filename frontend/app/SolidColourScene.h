// A scene that fills the screen with one colour: the first scene until the splash sequence exists, and
// what the shell's tests look for on screen.
#pragma once

#include <cstdint>

#include "SGScene.h"

class SolidColourScene : public sg2d::SGScene {
 public:
  // A new autoreleased scene.
  static SolidColourScene* create(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void draw() override;

 private:
  std::uint8_t r_ = 0, g_ = 0, b_ = 0;
};
