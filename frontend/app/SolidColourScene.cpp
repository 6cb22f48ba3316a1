/*
 * Makes an autoreleased scene that clears to one opaque colour.
 */
#include "SolidColourScene.h"

#include <GLES2/gl2.h>

SolidColourScene* SolidColourScene::create(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto* scene = new SolidColourScene();
  scene->r_ = r;
  scene->g_ = g;
  scene->b_ = b;
  scene->init();
  scene->autorelease();
  return scene;
}

void SolidColourScene::draw() {
  // Bytes map to 0.0–1.0: 255 gives 1.0.
  glClearColor(r_ / 255.f, g_ / 255.f, b_ / 255.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
}
