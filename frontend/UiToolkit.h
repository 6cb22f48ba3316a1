// The helpers every front-end screen shares: images in the variant made for the window's size, backgrounds
// fitted to the window, menu items with their "_roll" and "_disabled" companions, and fonts and font sizes
// per title and language.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "SGGeometry.h"
#include "SGObject.h"

namespace sg2d {
class SGImage;
class SGLabelTTF;
class SGMenuItemImage;
class SGMenuItemSprite;
class SGNode;
class SGObject;
class SGSprite;
}  // namespace sg2d

class UiToolkit {
 public:
  // Smallest font size shrinkLabelToFit goes down to: a text that does not fit even there stays at it.
  static constexpr float kMinShrinkFontSize = 6.f;
  static constexpr const char* kSystemFont = "Thonburi-Bold";

  // Images.
  sg2d::SGSprite* loadDeviceSprite(const std::string& imageName);
  sg2d::SGImage* loadDeviceImage(const std::string& imageName);
  sg2d::SGSprite* loadSpriteWithSuffix(const std::string& path, const std::string& suffix);
  sg2d::SGImage* loadImageWithSuffix(const std::string& path, const std::string& suffix);
  sg2d::SGSprite* createSprite(const std::string& imageName) { return loadDeviceSprite(imageName); }
  sg2d::SGSprite* createBackground(const std::string& imageName);
  sg2d::SGSprite* createFittedBackground(const std::string& imageName, sg2d::SGNode* layer);
  sg2d::SGSprite* createFittedSprite(const std::string& imageName);
  // The device suffixes tried in order for the director's window and the screen ("" is the plain name).
  static std::array<const char*, 4> deviceSuffixOrder();

  // Sizes.
  static void scaleToHeight(sg2d::SGNode* node, float height);
  static void scaleToWidth(sg2d::SGNode* node, float width);
  static void tileSpriteTexture(sg2d::SGSprite* sprite, const sg2d::SGSize& size);
  static float toPoints(float pixels);
  template <class T>
  static T pickBySize(T large, T medium, T small);
  // The uniform scale that shows all of a `size` picture in the window, and places it at the window's centre.
  static void fitToWindow(sg2d::SGNode* node, const sg2d::SGSize& size);

  // Menu items from an image and its "_roll" (selected) and "_disabled" companions; target and selector from the
  // caller. initMenuItem gives null, leaving the item untouched, when the normal image is missing.
  static sg2d::SGMenuItemSprite* initMenuItem(sg2d::SGMenuItemSprite* item, const std::string& imageName,
                                              sg2d::SGObject* target, sg2d::MenuSelector selector);
  static sg2d::SGMenuItemSprite* initMenuItemNormalOnly(sg2d::SGMenuItemSprite* item, const std::string& imageName,
                                                        sg2d::SGObject* target, sg2d::MenuSelector selector);
  static sg2d::SGMenuItemSprite* initMenuItemSameSelected(sg2d::SGMenuItemSprite* item, const std::string& imageName,
                                                          sg2d::SGObject* target, sg2d::MenuSelector selector);
  // New autoreleased items; when the normal image is missing the item has no images and no target.
  static sg2d::SGMenuItemImage* createMenuItem(const std::string& imageName, sg2d::SGObject* target,
                                               sg2d::MenuSelector selector);
  static sg2d::SGMenuItemImage* createSingleImageMenuItem(const std::string& imageName, sg2d::SGObject* target,
                                                          sg2d::MenuSelector selector);
  static sg2d::SGMenuItemImage* createMenuItemSameSelected(const std::string& imageName, sg2d::SGObject* target,
                                                           sg2d::MenuSelector selector);

  // Fonts and sizes.
  static int getLanguage();
  static bool needsSystemFont(int language);
  static bool currentLanguageNeedsSystemFont();
  static std::string getFontName();
  static std::string getDefaultFontName() { return getFontName(); }
  static std::string getSystemFontName() { return kSystemFont; }
  static std::string getTitleFont();
  static std::string getLanguageScreenFontName();
  int getLargeFontSize();
  int getMediumFontSize();
  int getSmallFontSize();
  static int getHugeFontSize();
  int lastFontSize() const { return lastFontSize_; }
  static void shrinkLabelToFit(sg2d::SGLabelTTF* label, float width, float height, float widthFactor,
                               float heightFactor);
  static bool hasIntro();
  // A text drawn on the plate of the picture named: on a light plate it gets a dark outline, so that light
  // texts stay readable there and on the darker selected plate alike. Texts on dark plates stay as they are
  // (an outline would only thin their letters).
  static void outlineOnPlate(sg2d::SGLabelTTF* label, const std::string& plateImage);
  // The dark outline itself, for a text over bright or changing ground (a slider's track and knob).
  static void outlineText(sg2d::SGLabelTTF* label);
  // True when the picture's opaque pixels are light on average (known pictures are remembered).
  static bool isLightPicture(const std::string& imageName);

 private:
  int32_t lastFontSize_ = 0;
};

// The window's width decides: 1024 and wider large, above 480 medium, else small.
float uiToolkitWindowWidth();
template <class T>
T UiToolkit::pickBySize(T large, T medium, T small) {
  const float w = uiToolkitWindowWidth();
  return w >= 1024 ? large : w > 480 ? medium : small;
}
