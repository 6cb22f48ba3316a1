/*
 * Finds images by probing the suffixes that deviceSuffixOrder ranks for the current window, trying
 * ".png" then ".jpg" and loading only files that exist, and builds sprites, window-fitted
 * backgrounds and three-state menu items from them. Font names and sizes come from the platform
 * profile's app id and the stored language setting. isLightPicture averages an image's opaque
 * pixels and remembers the answer per name, and outlineOnPlate uses it to decide whether a label
 * gets a dark stroke. Most helpers ignore a null node or label and give null when no variant of an
 * image loads.
 */
#include "UiToolkit.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "SGDirector.h"
#include "SGFileUtils.h"
#include "SGImage.h"
#include "SGLabelTTF.h"
#include "SGMenuItem.h"
#include "SGSprite.h"
#include "SGTexture2D.h"
#include "SGUserDefault.h"
#include "app_paths.h"
#include "platform_profile.h"
#include "settings_keys.h"

using namespace sg2d;

namespace {
// The app id chooses the background folder, fonts, font sizes and intro for each title.
int appId() { return PlatformProfile::getInstance().getAppId(); }
SGSize windowSize() { return SGDirector::sharedDirector()->getWinSize(); }
}  // namespace

// Lets the header's pickBySize template read the window width while the header includes no
// director header.
float uiToolkitWindowWidth() { return windowSize().width; }

// ---- Images -----------------------------------------------------------------------------------------------

std::array<const char*, 4> UiToolkit::deviceSuffixOrder() {
  SGDirector* director = SGDirector::sharedDirector();
  const SGSize win = director->getWinSize();
  // The longer side decides, so portrait and landscape rank alike. Examples: a 1024x768 window
  // tries the plain name first, then "_iphone-hd", then "_iphone"; a 960x640 window puts
  // "_iphone-hd" first; a 480x320 window at content scale 1 puts "_iphone" first.
  const float longer = std::max(win.width, win.height);
  const bool tall640 = DeviceInfo::getInstance().is640x1136Screen();
  if (longer >= 1024 && !tall640) return {"", "_iphone-hd", "_iphone", ""};
  // A 640x1136 screen always lands here, even when its longer side reaches 1024.
  if (longer > 480 || director->getContentScaleFactor() == 2.f || tall640) return {"_iphone-hd", "", "_iphone", ""};
  return {"_iphone", "_iphone-hd", "", ""};
}

// Most device-size variants do not exist: only the files that do are loaded, so that probing the others
// reports nothing.
static bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that exists but fails to load falls through to the next extension.
SGSprite* UiToolkit::loadSpriteWithSuffix(const std::string& path, const std::string& suffix) {
  for (const char* ext : {".png", ".jpg"}) {
    const std::string file = path + suffix + ext;
    if (!isFile(file)) continue;
    if (SGSprite* s = SGSprite::create(file.c_str())) return s;
  }
  return nullptr;
}

SGImage* UiToolkit::loadImageWithSuffix(const std::string& path, const std::string& suffix) {
  for (const char* ext : {".png", ".jpg"}) {
    if (!isFile(path + suffix + ext)) continue;
    auto* image = new SGImage();
    // The decoder format follows the extension's second character: 'p' means PNG, anything else
    // JPEG.
    const auto format = ext[1] == 'p' ? SGImage::kImageFormatPng : SGImage::kImageFormatJpg;
    if (image->initWithImageFile((path + suffix + ext).c_str(), format)) {
      // A decoded image goes to the autorelease pool for the caller; one that fails to decode is
      // released at once and the next extension is tried.
      image->autorelease();
      return image;
    }
    image->release();
  }
  return nullptr;
}

SGSprite* UiToolkit::loadDeviceSprite(const std::string& imageName) {
  // Popup notification is switched off before the probes and stays off after the call returns.
  SGFileUtils::sharedFileUtils()->setPopupNotify(false);
  const std::string base = bundleFilePath(imageName);
  for (const char* suffix : deviceSuffixOrder())
    if (SGSprite* s = loadSpriteWithSuffix(base, suffix)) return s;
  return nullptr;
}

SGImage* UiToolkit::loadDeviceImage(const std::string& imageName) {
  SGFileUtils::sharedFileUtils()->setPopupNotify(false);
  const std::string base = bundleFilePath(imageName);
  for (const char* suffix : deviceSuffixOrder())
    if (SGImage* image = loadImageWithSuffix(base, suffix)) return image;
  return nullptr;
}

// Example: a 1024x768 picture in a 480x320 window gets scale min(0.469, 0.417) = 0.417 and is
// centred at (240, 160), so all of it shows with bands at the sides. A non-positive size leaves
// the node untouched.
void UiToolkit::fitToWindow(SGNode* node, const SGSize& size) {
  if (node == nullptr || size.width <= 0 || size.height <= 0) return;
  const SGSize win = windowSize();
  node->setScale(std::min(win.width / size.width, win.height / size.height));
  node->setPosition(SGPoint(win.width / 2, win.height / 2));
}

SGSprite* UiToolkit::createBackground(const std::string& imageName) {
  // Only app id 1 keeps backgrounds under "ressources/backgrounds/"; other titles look the name up
  // as given.
  SGSprite* sprite = loadDeviceSprite(appId() == 1 ? "ressources/backgrounds/" + imageName : imageName);
  if (sprite) fitToWindow(sprite, sprite->getContentSize());
  return sprite;
}

SGSprite* UiToolkit::createFittedBackground(const std::string& imageName, SGNode* /*layer*/) {
  SGSprite* sprite = loadDeviceSprite(imageName);
  if (sprite) fitToWindow(sprite, sprite->getContentSize());
  return sprite;
}

SGSprite* UiToolkit::createFittedSprite(const std::string& imageName) {
  return createFittedBackground(imageName, nullptr);
}

// ---- Sizes ------------------------------------------------------------------------------------------------

void UiToolkit::scaleToHeight(SGNode* node, float height) {
  // Uniform scale so the content height becomes the given height, e.g. content 40 high and height
  // 20 give 0.5; a zero content height is left alone instead of divided by.
  if (node && node->getContentSize().height > 0) node->setScale(height / node->getContentSize().height);
}

void UiToolkit::scaleToWidth(SGNode* node, float width) {
  if (node && node->getContentSize().width > 0) node->setScale(width / node->getContentSize().width);
}

// Keeps the texture rect's origin but gives it the requested size, and sets repeat wrapping so the
// texture repeats across a rect larger than the image instead of stretching.
void UiToolkit::tileSpriteTexture(SGSprite* sprite, const SGSize& size) {
  if (sprite == nullptr) return;
  const SGPoint origin = sprite->getTextureRect().origin;
  sprite->setTextureRect(SGRect(origin.x, origin.y, size.width, size.height));
  if (SGTexture2D* texture = sprite->getTexture()) {
    const TextureParams params{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT};
    texture->setTexParameters(params);
  }
}

// Example: 100 pixels at content scale 2 are 50 points.
float UiToolkit::toPoints(float pixels) { return pixels / SGDirector::sharedDirector()->getContentScaleFactor(); }

// ---- Menu items -------------------------------------------------------------------------------------------

namespace {
// Image lookups share one toolkit: they keep no state of their own.
SGSprite* deviceSprite(const std::string& name) {
  UiToolkit toolkit;
  return toolkit.loadDeviceSprite(name);
}
template <class Init>
SGMenuItemImage* newItem(Init init) {
  // The item is autoreleased before init runs, so the pool owns it even when init leaves it empty.
  auto* item = new SGMenuItemImage();
  item->autorelease();
  init(item);
  return item;
}
}  // namespace

SGMenuItemSprite* UiToolkit::initMenuItem(SGMenuItemSprite* item, const std::string& imageName, SGObject* target,
                                          MenuSelector selector) {
  if (item == nullptr) return nullptr;
  // The "_roll" and "_disabled" companions are optional and passed as null when missing; only the
  // normal image is required.
  SGSprite* normal = deviceSprite(imageName);
  if (normal == nullptr) return nullptr;
  item->initWithNormalSprite(normal, deviceSprite(imageName + "_roll"), deviceSprite(imageName + "_disabled"), target,
                             selector);
  return item;
}

SGMenuItemSprite* UiToolkit::initMenuItemNormalOnly(SGMenuItemSprite* item, const std::string& imageName,
                                                    SGObject* target, MenuSelector selector) {
  if (item == nullptr) return nullptr;
  item->initWithNormalSprite(deviceSprite(imageName), nullptr, nullptr, target, selector);
  return item;
}

SGMenuItemSprite* UiToolkit::initMenuItemSameSelected(SGMenuItemSprite* item, const std::string& imageName,
                                                      SGObject* target, MenuSelector selector) {
  if (item == nullptr) return nullptr;
  SGSprite* normal = deviceSprite(imageName);
  if (normal == nullptr) return nullptr;
  // A node shows in one place only: the selected image is a second sprite of the same picture.
  item->initWithNormalSprite(normal, deviceSprite(imageName), nullptr, target, selector);
  return item;
}

SGMenuItemImage* UiToolkit::createMenuItem(const std::string& imageName, SGObject* target, MenuSelector selector) {
  return newItem([&](SGMenuItemImage* item) { initMenuItem(item, imageName, target, selector); });
}

SGMenuItemImage* UiToolkit::createSingleImageMenuItem(const std::string& imageName, SGObject* target,
                                                      MenuSelector selector) {
  return newItem([&](SGMenuItemImage* item) { initMenuItemNormalOnly(item, imageName, target, selector); });
}

SGMenuItemImage* UiToolkit::createMenuItemSameSelected(const std::string& imageName, SGObject* target,
                                                       MenuSelector selector) {
  return newItem([&](SGMenuItemImage* item) { initMenuItemSameSelected(item, imageName, target, selector); });
}

// ---- Fonts ------------------------------------------------------------------------------------------------

int UiToolkit::getLanguage() {
  // Stored ids of 12 and above read as 1; anything below 12 passes through unchanged.
  const int language = SGUserDefault::sharedUserDefault()->getIntegerForKey(settings::kLanguage.name, 1);
  return language >= 12 ? 1 : language;
}

bool UiToolkit::needsSystemFont(int language) {
  return language == 3 || language == 4 || language == 10 || language == 11;
}

bool UiToolkit::currentLanguageNeedsSystemFont() {
  // Reads the raw stored value without getLanguage's mapping, which gives the same answer because
  // ids of 12 and above are outside needsSystemFont's set either way.
  return needsSystemFont(SGUserDefault::sharedUserDefault()->getIntegerForKey(settings::kLanguage.name, 1));
}

std::string UiToolkit::getFontName() { return currentLanguageNeedsSystemFont() ? kSystemFont : getTitleFont(); }

std::string UiToolkit::getTitleFont() {
  switch (appId()) {
    case 1: return "ressources/fonts/Pixel Arial 11.ttf";
    case 2: return "SF Automaton Extended";
    case 14: return "Electrofied";
    case 16: return "Yikes!";
    case 17: return "Chinese Rocks";
    case 18:
    case 19: return "Coolvetica";
    case 20:
    case 21: return "Thonburi-Bold";
    case 22: return "Karen Stencil";
    default: return "Soopafresh";
  }
}

// Same table as getTitleFont, except that ids 17 and 20 to 22 fall to the default font here.
std::string UiToolkit::getLanguageScreenFontName() {
  if (currentLanguageNeedsSystemFont()) return kSystemFont;
  switch (appId()) {
    case 1: return "ressources/fonts/Pixel Arial 11.ttf";
    case 2: return "SF Automaton Extended";
    case 14: return "Electrofied";
    case 16: return "Yikes!";
    case 18:
    case 19: return "Coolvetica";
    default: return "Soopafresh";
  }
}

// Large, medium and small sizes record themselves in lastFontSize_, the huge size does not. Medium
// example: app id 14 gives 11, 19 gives 14, any other gives 16.
int UiToolkit::getLargeFontSize() { return lastFontSize_ = appId() == 14 ? 15 : 20; }
int UiToolkit::getMediumFontSize() {
  const int id = appId();
  return lastFontSize_ = id == 14 ? 11 : id == 19 ? 14 : 16;
}
int UiToolkit::getSmallFontSize() { return lastFontSize_ = appId() == 14 ? 9 : 14; }
int UiToolkit::getHugeFontSize() { return appId() == 14 ? 19 : 24; }

void UiToolkit::shrinkLabelToFit(SGLabelTTF* label, float width, float height, float widthFactor,
                                 float heightFactor) {
  if (label == nullptr) return;
  const float maxW = width * widthFactor, maxH = height * heightFactor;
  const SGSize fixed = label->getDimensions();
  // Fixed dimensions are converted from pixels by the content scale and capped at the limits:
  // fixed 400x100 at scale 2, with limits of 180x60, becomes 180x50.
  if (fixed.width != 0 || fixed.height != 0) {
    const float scale = SGDirector::sharedDirector()->getContentScaleFactor();
    label->setDimensions(SGSize(std::min(fixed.width / scale, maxW), std::min(fixed.height / scale, maxH)));
  }
  // Each step renders the text again; the floor ends the loop for a text that fits at no size.
  while (label->getFontSize() - 1 >= kMinShrinkFontSize) {
    // Example: a size-20 label whose text first fits at 15 is rendered five more times; a text
    // that never fits stops at 6, because a step is taken only while size minus one is at least 6.
    const SGRect box = label->getBoundingBox();
    if (box.size.width <= maxW && box.size.height <= maxH) break;
    label->setFontSize(label->getFontSize() - 1);
  }
}

bool UiToolkit::isLightPicture(const std::string& imageName) {
  // The static cache is shared by all callers. A name whose image fails to load or is not 8 bits
  // per component returns false without being stored, so it is loaded again on the next call.
  static std::map<std::string, bool> known;
  if (auto it = known.find(imageName); it != known.end()) return it->second;
  SGImage* image = UiToolkit().loadDeviceImage(imageName);
  if (image == nullptr || image->getData() == nullptr || image->getBitsPerComponent() != 8) return false;
  const unsigned char* p = image->getData();
  double sum = 0;
  long opaque = 0;
  // Pixels are read as four bytes with alpha last; any pixel with alpha below 128 is left out of
  // the average.
  for (int i = 0; i + 3 < image->getDataLen(); i += 4) {
    if (p[i + 3] < 128) continue;
    // Rec. 709 weights on the stored values: a plain measure of lightness is enough here.
    sum += (0.2126 * p[i] + 0.7152 * p[i + 1] + 0.0722 * p[i + 2]) / 255.0;
    ++opaque;
  }
  // Example: opaque white scores 1.0 and pure red 0.2126, so half white and half red averages
  // about 0.61 and counts as light; a fully transparent picture counts as dark.
  const bool light = opaque > 0 && sum / double(opaque) > 0.6;
  known[imageName] = light;
  return light;
}

void UiToolkit::outlineOnPlate(SGLabelTTF* label, const std::string& plateImage) {
  if (label != nullptr && isLightPicture(plateImage)) outlineText(label);
}

void UiToolkit::outlineText(SGLabelTTF* label) {
  if (label == nullptr) return;
  // Thick enough to part the letters from any ground, thin enough to leave small letters their fill.
  const float width = std::clamp(label->getFontSize() * 0.05f, 0.6f, 2.f);
  // Stroke width is 5% of the font size held between 0.6 and 2: size 20 gives 1.0, size 8 gives
  // 0.6, size 60 gives 2.
  label->enableStroke(Color3B{16, 12, 24}, width, true);
}

bool UiToolkit::hasIntro() {
  const int id = appId();
  // Ids 1 to 17 read bit id-1 of the mask; every other id, including 0 and negatives, has an
  // intro.
  if (id >= 1 && id <= 17) return (0x9C1E >> (id - 1)) & 1;
  return true;
}
