// The layer that shows the running game: each engine frame it uploads the newest emulated frame into
// a texture, draws it through the host's filter program into the picture rectangle the aspect setting
// chooses, and draws the HUD on top. It feeds touches and keys to the emulation host and starts the
// emulation on its first draw.
#pragma once

#include <vector>

#include "KelLayer.h"

class GameManager;
class KelTexture2D;

class SGGameLayer : public KelLayer {
 public:
  static constexpr int kTag = 99;
  static constexpr unsigned kPixelTypeRGB565 = 0x8363;  // GL_UNSIGNED_SHORT_5_6_5
  static constexpr unsigned kPixelTypeBytes = 0x1401;   // GL_UNSIGNED_BYTE

  struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
  };
  // What the picture rectangle depends on.
  struct PictureInputs {
    int frameWidth = 304, frameHeight = 224;
    int screenWidth = 0, screenHeight = 0;  // for the current view orientation
    int aspectRatioState = 2;
    int appId = 2, titleId = 2;
    int controllerKind = 1;
  };
  // The picture rectangle in GL coordinates (origin bottom left); *fillsScreen for mode 1.
  static Rect computePictureRect(const PictureInputs& in, bool* fillsScreen = nullptr);
  // The next power of two at or above v (v itself when it is one).
  static int roundUpPowerOfTwo(int v);
  // The controller kind in use (12 keeps the picture off the screen's edges).
  static int controllerKind();

  static SGGameLayer* create();
  SGGameLayer() = default;
  ~SGGameLayer() override;

  bool init() override;
  void onEnter() override;
  void onExit() override;
  void draw() override;
  void onTouchesBegan(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onTouchesMoved(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onTouchesEnded(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onTouchesCancelled(sg2d::SGSet* touches, sg2d::SGEvent* event) override;
  void onBackKey() override {}
  bool isKeyboardEnabled() override;
  void setKeyboardEnabled(bool enabled) override;
  void onKeyPressed(int keyCode) override { handleKey(keyCode, true, 0); }
  void onKeyReleased(int keyCode) override { handleKey(keyCode, false, 0); }
  // Keys bound to an emulator input set or clear the player's pending bits; the pause key pauses.
  void handleKey(int keyCode, bool pressed, int device) override;

  // What tests and the in-game scenes read.
  KelTexture2D* getFrameTexture() const { return frameTexture_; }
  const Rect& getPictureRect() const { return pictureRect_; }
  bool getFillsScreen() const { return fillsScreen_; }
  int getTextureWidth() const { return textureWidth_; }
  int getTextureHeight() const { return textureHeight_; }
  int getFrameWidth() const { return frameWidth_; }
  int getFrameHeight() const { return frameHeight_; }
  bool isActive() const { return active_; }
  void setForceBackground(bool on) { forceBackground_ = on; }
  // Frames uploaded so far (tests).
  int getUploadCount() const { return uploads_; }

 private:
  void releaseTextures();
  bool createFrameTexture();
  void updatePictureRect();

  GameManager* host_ = nullptr;
  std::vector<KelTexture2D*> ownedTextures_;
  std::vector<sg2d::SGObject*> cachedTextures_;
  KelTexture2D* frameTexture_ = nullptr;
  sg2d::SGTexture2D* backgroundTexture_ = nullptr;
  int screenWidth_ = 0, screenHeight_ = 0;
  bool filtering_ = true;
  int aspectRatioState_ = 2;
  Rect pictureRect_;
  float windowScale_ = 0.8f;
  bool fillsScreen_ = false;
  bool forceBackground_ = false;
  bool savedBlendEnabled_ = false;
  int savedBlendSource_ = 1, savedBlendDest_ = 0;
  int frameWidth_ = 304, frameHeight_ = 224;
  int textureWidth_ = 512, textureHeight_ = 256;
  unsigned pixelFormat_ = 0x1907, pixelType_ = kPixelTypeRGB565;
  bool active_ = true;
  int uploads_ = 0;
};
