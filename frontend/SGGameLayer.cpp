/*
 * Runs the game layer. init reads the machine's frame size and pixel type and sizes the texture.
 * onEnter rebuilds the host's shaders, the frame texture and the picture rectangle, and records
 * the blend state that onExit puts back. Each draw pushes the newest locked frame into the
 * texture, may paint a background, draws the frame through the filter program, then draws the HUD
 * through the HUD program. The rectangle is recomputed only while the host's video-settings flag
 * is up, and the result goes back to the host as the draw position and size.
 */
#include "SGGameLayer.h"

#include <GLES2/gl2.h>

#include <vector>

#include "AppBridge.h"
#include "EmuCommands.h"
#include "GameManager.h"
#include "KelTexture2D.h"
#include "KeyBindings.h"
#include "SGDirector.h"
#include "SGGLStateCache.h"
#include "SGReloadableTexture.h"
#include "SGSet.h"
#include "SGTextureCache.h"
#include "SGTouch.h"
#include "platform_profile.h"
#include "settings_keys.h"
#include "sgLog.h"
#include "vexa_emulator.h"

using namespace sg2d;

// ---- Picture rectangle ---------------------------------------------------------------------------

int SGGameLayer::roundUpPowerOfTwo(int v) {
  // Doubling stops at 2^30, so p never overflows. A v of 0 or less gives 1, and 300 gives 512.
  int p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

SGGameLayer::Rect SGGameLayer::computePictureRect(const PictureInputs& in, bool* fillsScreen) {
  int fw = in.frameWidth, fh = in.frameHeight;
  // Titles 10 to 12 fit with their sides swapped; draw turns the texture corners to match.
  if (in.titleId >= 10 && in.titleId <= 12) std::swap(fw, fh);  // upright pictures
  const int W = in.screenWidth, H = in.screenHeight;
  Rect r;
  // On a zero or negative size the all-zero rectangle is returned and *fillsScreen is left
  // unwritten.
  if (fw <= 0 || fh <= 0 || W <= 0 || H <= 0) return r;
  const float fW = static_cast<float>(W), fH = static_cast<float>(H);
  // Fitted to the screen's long way, centred.
  if (W <= H) {
    // This is integer arithmetic: a 304x224 frame on a 768x1024 screen gives h = 768*224/304 =
    // 565, and y = 229.5.
    r.w = fW;
    r.h = static_cast<float>(W * fh / fw);
  } else {
    // For example, a 256x224 frame on 1024x768 gives w = 256*768/224 = 877 and x = 73.5.
    r.w = static_cast<float>(fw * H / fh);
    r.h = fH;
  }
  r.x = (fW - r.w) / 2;
  r.y = (fH - r.h) / 2;

  // The aspect: the frame's, or 3:4 for the titles shown at 4:3.
  long l = in.frameWidth, m = in.frameHeight;
  if (in.appId == 15 || in.appId == 17) {
    l = 4;
    m = 3;
  }
  // u is m over l, so 0.75 for 4 and 3. appId 14 replaces it with 0.87 for title 9 and 0.75 for
  // any other title.
  float u = static_cast<float>(m) / static_cast<float>(l);
  if (in.appId == 14) u = in.titleId == 9 ? 0.87f : 0.75f;
  const float s = 0.8f;  // the window mode's scale
  bool fills = false;
  switch (in.aspectRatioState) {
    case 1:
      // Mode 1 fits the l:m aspect. The test m*W < l*H means the screen is narrower than the
      // aspect, so the width fills. For example, 4:3 on 768x1024 gives 768x576 at y 224. Equal
      // ratios keep the rectangle fitted above.
      if (m * W < l * H) {
        r.w = fW;
        r.h = static_cast<float>(W * m / l);
        r.x = 0;
        r.y = (fH - r.h) / 2;
      } else if (l * H < m * W) {
        r.h = fH;
        r.w = static_cast<float>(H * l / m);
        r.x = (fW - r.w) / 2;
        r.y = 0;
      }
      // fills is decided before the margin below and is true only when the rectangle starts at the
      // origin on both axes.
      fills = r.x == 0 && r.y == 0;
      if (in.controllerKind == 12) {
        // Keeps a margin from the edge the picture touched.
        r.w *= 0.9f;
        r.h *= 0.9f;
        r.x = (fW - r.w) / 2;
        r.y = (fH - r.h) / 2;
      }
      break;
    case 2:
      r = {0, 0, fW, fH};
      // Mode 2 stretches to the whole screen. With kind 12 it keeps 5% on each side, so 1024x768
      // becomes 51.2, 38.4, 921.6, 691.2.
      if (in.controllerKind == 12) r = {0.05f * fW, 0.05f * fH, 0.9f * fW, 0.9f * fH};
      break;
    case 3:
      // In mode 3, appId 14 takes 80% of the height and u times that as the width. For example,
      // 768 high gives 614.4x460.8. A width as wide as the screen is cut to 20 less, keeping u.
      if (in.appId == 14) {
        r.h = s * fH;
        r.w = u * r.h;
        if (r.w >= fW) {
          r.w = fW - 20;
          r.h = r.w / u;
        }
      } else if (in.appId == 15) {
        // appId 15 breaks out here, so it skips the top alignment below.
        r.w = s * fW;
        r.h = r.w * static_cast<float>(in.frameHeight) / static_cast<float>(in.frameWidth);
        r.x = (fW - r.w) / 1.1f;
        r.y = (fH - r.h) / 2;
        break;
      } else if (m * W < l * H) {
        r.w = s * fW;
        r.h = s * static_cast<float>(W * m / l);
      } else if (l * H < m * W) {
        r.h = s * fH;
        r.w = s * static_cast<float>(H * l / m);
      }
      r.x = (fW - r.w) / 2;
      // y is the bottom edge in upward coordinates, so fH - h puts the top at the screen's top;
      // kind 12 leaves 5% above it.
      r.y = in.controllerKind == 12 ? 0.95f * fH - r.h : fH - r.h;  // against the top edge
      break;
    case 4:
      // Mode 4 fills the height with width u times height, centred; for example, u 0.75 on 768
      // gives 576.
      r.h = fH;
      r.y = 0;
      r.w = u * fH;
      r.x = (fW - r.w) / 2;
      break;
    default:
      break;
  }
  if (fillsScreen != nullptr) *fillsScreen = fills;
  return r;
}

// ---- Life cycle ------------------------------------------------------------------------------------

SGGameLayer* SGGameLayer::create() {
  // A failed init releases the new layer and gives null; on success it is handed back
  // autoreleased, not owned by the caller.
  auto* layer = new SGGameLayer();
  if (!layer->init()) {
    layer->release();
    return nullptr;
  }
  layer->autorelease();
  return layer;
}

SGGameLayer::~SGGameLayer() { releaseTextures(); }

bool SGGameLayer::init() {
  setTag(kTag);
  if (!KelLayer::init()) return false;
  host_ = GameManager::getInstance();
  EmulatorBase* emu = GameManager::getEmulator();
  // Without a machine there are no frame dimensions to size the texture from.
  if (emu == nullptr) {
    sgLog("SGGameLayer: no machine attached; boot a ROM set first");
    return false;
  }
  frameWidth_ = emu->getFrameWidth();
  frameHeight_ = emu->getFrameHeight();
  pixelFormat_ = static_cast<unsigned>(emu->getPixelFormat());
  pixelType_ = static_cast<unsigned>(emu->getPixelType());
  if (pixelType_ != kPixelTypeRGB565 && pixelType_ != kPixelTypeBytes) {
    // No texture format to show such frames in: the game screen is refused, the program goes on.
    sgLog("SGGameLayer: the machine's pixel type 0x%x is not supported", pixelType_);
    return false;
  }
  // Frame sizes outside 1 to 4096 are refused before any texture memory is allocated.
  if (frameWidth_ <= 0 || frameHeight_ <= 0 || frameWidth_ > 4096 || frameHeight_ > 4096) {
    sgLog("SGGameLayer: the machine's frame size %d x %d is not supported", frameWidth_, frameHeight_);
    return false;
  }
  // Only the width is tested. A power-of-two width keeps the exact frame size for both sides.
  // Otherwise both sides are rounded, so 304x224 gives 512x256.
  if (roundUpPowerOfTwo(frameWidth_) == frameWidth_) {
    textureWidth_ = frameWidth_;
    textureHeight_ = frameHeight_;
  } else {
    textureWidth_ = roundUpPowerOfTwo(frameWidth_);
    textureHeight_ = roundUpPowerOfTwo(frameHeight_);
  }
  // Filtering is on when the setting is absent.
  filtering_ = userDefaultsGetBoolOr(settings::kEnableFiltering.name, true);
  // Raising the flag makes the next updatePictureRect recompute.
  host_->setVideoSettingsChanged(true);
  host_->resumeEmulation();
  return true;
}

void SGGameLayer::onEnter() {
  KelLayer::onEnter();
  setTouchEnabled(true);
  setKeyboardEnabled(true);
  // The sizes are passed before the shaders are deleted and re-created.
  host_->setShaderFrameSizes(textureWidth_, textureHeight_, frameWidth_, frameHeight_);
  host_->deleteShaders();
  host_->createShaders();
  // Textures from an earlier entry are released first. active_ keeps whether the new one was made,
  // and draw does nothing while it is false.
  releaseTextures();
  active_ = createFrameTexture();
  host_->setVideoSettingsChanged(true);
  updatePictureRect();
  // The blend state in force on entry is read back and also stored in the user defaults; GL_ONE
  // and GL_ZERO stand if a query leaves them unset.
  savedBlendEnabled_ = glIsEnabled(GL_BLEND) == GL_TRUE;
  GLint source = GL_ONE, dest = GL_ZERO;
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &source);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &dest);
  savedBlendSource_ = source;
  savedBlendDest_ = dest;
  userDefaultsSetBool(settings::kBlendEnabled.name, savedBlendEnabled_);
  userDefaultsSetInt(settings::kBlendSource.name, savedBlendSource_);
  userDefaultsSetInt(settings::kBlendDest.name, savedBlendDest_);
}

void SGGameLayer::onExit() {
  setKeyboardEnabled(false);
  setTouchEnabled(false);
  if (savedBlendEnabled_) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  glStateBlendFunc(static_cast<GLenum>(savedBlendSource_), static_cast<GLenum>(savedBlendDest_));
  // The framebuffer is cleared so the last game frame is not left on screen for what comes next.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  KelLayer::onExit();
}

void SGGameLayer::releaseTextures() {
  // Owned textures are released once. Cached ones are first removed from the shared cache when it
  // exists, then released for the retain createFrameTexture took. Nulling both pointers keeps draw
  // off released textures.
  for (KelTexture2D* t : ownedTextures_) t->release();
  ownedTextures_.clear();
  for (SGObject* t : cachedTextures_) {
    if (SGTextureCache::sharedTextureCache() != nullptr)
      SGTextureCache::sharedTextureCache()->removeTexture(static_cast<SGTexture2D*>(t));
    t->release();
  }
  cachedTextures_.clear();
  frameTexture_ = nullptr;
  backgroundTexture_ = nullptr;
}

bool SGGameLayer::createFrameTexture() {
  const bool rgb565 = pixelType_ == kPixelTypeRGB565;
  const TexturePixelFormat format = rgb565 ? kTexturePixelFormat_RGB565 : kTexturePixelFormat_RGBA8888;
  // RGB565 takes 2 bytes per texel and the byte type takes 4, so 512x256 RGB565 is 262,144 zero
  // bytes.
  const size_t bytes = static_cast<size_t>(textureWidth_) * static_cast<size_t>(textureHeight_) * (rgb565 ? 2 : 4);
  std::vector<uint8_t> zeros(bytes, 0);
  auto* texture = new KelTexture2D();
  const SGSize content(static_cast<float>(frameWidth_), static_cast<float>(frameHeight_));
  if (!texture->initWithData(zeros.data(), format, static_cast<unsigned>(textureWidth_),
                             static_cast<unsigned>(textureHeight_), content)) {
    sgLog("SGGameLayer: cannot make the %d x %d frame texture", textureWidth_, textureHeight_);
    texture->release();
    return false;
  }
  ReloadableTexture::addDataTexture(texture, zeros.data(), format, content);
  if (filtering_) {
    texture->setAntiAliasTexParameters();
  } else {
    texture->setAliasTexParameters();
  }
  // This texture is owned through new and released in releaseTextures.
  ownedTextures_.push_back(texture);
  frameTexture_ = texture;
  // Only appId 14 gets a background. Its extra retain is matched in releaseTextures, and a missing
  // image leaves backgroundTexture_ null, so draw skips it.
  if (PlatformProfile::getInstance().getAppId() == 14) {
    if (SGTexture2D* bg = SGTextureCache::sharedTextureCache()->addImage("bg_modefenetre.jpg")) {
      bg->retain();
      cachedTextures_.push_back(bg);
      backgroundTexture_ = bg;
    }
  }
  return true;
}

void SGGameLayer::updatePictureRect() {
  // The rectangle is recomputed only while the host's flag is up; the flag is lowered at the end.
  if (!host_->isVideoSettingsChanged()) return;
  const auto& profile = PlatformProfile::getInstance();
  const auto& device = DeviceInfo::getInstance();
  // A view-orientation value of 0 picks the portrait size; any other value picks the landscape
  // size.
  const auto screen = profile.isViewLandscape() == 0 ? device.getPortraitScreenSize() : device.getLandscapeScreenSize();
  screenWidth_ = screen.first;
  screenHeight_ = screen.second;
  // Mode 2, full stretch, is used when no aspect setting exists.
  aspectRatioState_ = userDefaultsGetIntOr(settings::kAspectRatioState.name, 2);
  PictureInputs in;
  in.frameWidth = frameWidth_;
  in.frameHeight = frameHeight_;
  in.screenWidth = screenWidth_;
  in.screenHeight = screenHeight_;
  in.aspectRatioState = aspectRatioState_;
  in.appId = profile.getAppId();
  in.titleId = profile.getTitleId();
  in.controllerKind = controllerKind();
  pictureRect_ = computePictureRect(in, &fillsScreen_);
  // The host gets truncated integers; for example, y 229.5 becomes 229.
  host_->setDrawWidth(static_cast<int>(pictureRect_.w));
  host_->setDrawHeight(static_cast<int>(pictureRect_.h));
  host_->setDrawX(static_cast<int>(pictureRect_.x));
  host_->setDrawY(static_cast<int>(pictureRect_.y));
  host_->setVideoSettingsChanged(false);
}

// ---- Drawing ---------------------------------------------------------------------------------------

void SGGameLayer::draw() {
  if (!active_ || frameTexture_ == nullptr) return;
  // While the machine is idle, a host ready to start is resumed and drawing goes on; otherwise
  // only network events are processed and this frame is skipped.
  if (isEmulationIdle()) {
    if (host_->startWhenReady()) {
      host_->resumeEmulation();
    } else {
      postEmulatorProcessNetworkEventsCmd();
      return;
    }
  }
  updatePictureRect();
  glStateBindTexture2D(frameTexture_->getGLName());
  // Without a locked frame the texture keeps its last contents and the screen is not cleared.
  if (const unsigned short* frame = host_->lockLatestFrame()) {
    // Row alignment matches the texel size. Only the frame-sized top-left region is replaced; the
    // padding stays zero.
    glPixelStorei(GL_UNPACK_ALIGNMENT, pixelType_ == kPixelTypeRGB565 ? 2 : 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frameWidth_, frameHeight_, pixelFormat_, pixelType_, frame);
    host_->unlockFrame();
    ++uploads_;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }

  glStateEnableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_TexCoords);
  const float sw = static_cast<float>(screenWidth_), sh = static_cast<float>(screenHeight_);
  // The full-screen background is drawn under the picture in modes 1, 3 and 4, where the picture
  // may leave screen uncovered, or when forced.
  if (backgroundTexture_ != nullptr && (forceBackground_ || aspectRatioState_ == 1 || aspectRatioState_ == 3 ||
                                        aspectRatioState_ == 4)) {
    host_->useHudProgram();
    const GLint opacity = glGetUniformLocation(host_->getHudProgram(), "opacity");
    // The uniform is set and the background drawn only when a HUD program exists.
    if (host_->getHudProgram() != 0) {
      glUniform1f(opacity, 1.0f);
      static_cast<KelTexture2D*>(backgroundTexture_)->drawInRect(0, 0, sw, sh);
    }
  }

  const float s = frameTexture_->getMaxS(), t = frameTexture_->getMaxT();
  const Rect& r = pictureRect_;
  // These use the same strip order as KelTexture2D::drawQuad, in the GL coordinates
  // computePictureRect returns.
  const GLfloat vertices[] = {r.x, r.y, r.x + r.w, r.y, r.x, r.y + r.h, r.x + r.w, r.y + r.h};
  const int title = PlatformProfile::getInstance().getTitleId();
  // The bottom vertices take t, so the frame's first row, uploaded at t 0, shows at the top.
  GLfloat coordinates[8] = {0, t, s, t, 0, 0, s, 0};
  if (title >= 10 && title <= 12) {
    // Titles 10 to 12 map the corners a quarter turn round, matching the swapped sides used for
    // the rectangle.
    const GLfloat upright[8] = {s, 0, s, t, 0, 0, 0, t};
    std::copy(upright, upright + 8, coordinates);
  }
  host_->useFilterProgram();
  if (host_->getFilterProgram() != 0) {
    glStateBindTexture2D(frameTexture_->getGLName());
    glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(kVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The counter rises only when the frame was actually drawn.
    ++sgDrawCallCount;
  }
  // The HUD is drawn last so it lies over the picture.
  host_->useHudProgram();
  host_->drawHud();
}

// ---- Input -----------------------------------------------------------------------------------------

namespace {
LayoutPoint pointOf(SGTouch* touch) {
  const SGPoint p = touch->getLocationInView();
  // The view location is truncated to integers for the host.
  return LayoutPoint{static_cast<int>(p.x), static_cast<int>(p.y)};
}
}  // namespace

void SGGameLayer::onTouchesBegan(SGSet* touches, SGEvent*) {
  for (SGObject* o : *touches) {
    auto* touch = static_cast<SGTouch*>(o);
    host_->touchBegan(touch, pointOf(touch));
  }
}

void SGGameLayer::onTouchesMoved(SGSet* touches, SGEvent*) {
  // Only moves take the host's touch mutex here; begins and ends reach the host without it.
  std::lock_guard<std::mutex> lock(host_->touchMutex());
  for (SGObject* o : *touches) {
    auto* touch = static_cast<SGTouch*>(o);
    host_->touchMoved(touch, pointOf(touch));
  }
}

void SGGameLayer::onTouchesEnded(SGSet* touches, SGEvent*) {
  for (SGObject* o : *touches) host_->touchEnded(o);
}

void SGGameLayer::onTouchesCancelled(SGSet* touches, SGEvent*) {
  // A cancelled touch is reported to the host as ended.
  for (SGObject* o : *touches) host_->touchEnded(o);
}

bool SGGameLayer::isKeyboardEnabled() { return KelLayer::isKeyboardEnabled(); }
void SGGameLayer::setKeyboardEnabled(bool enabled) { KelLayer::setKeyboardEnabled(enabled); }

void SGGameLayer::handleKey(int keyCode, bool pressed, int device) {
  // Only a platform with one key source per player names the player by the device.
  const int slot = PlatformProfile::getInstance().getPlatformKind() == 8 ? device : 0;
  if (slot < 0 || slot > 1) return;  // no such player's word
  static constexpr int kOrder[] = {KeyBindings::kUp,  KeyBindings::kDown, KeyBindings::kLeft, KeyBindings::kRight,
                                   KeyBindings::kA,   KeyBindings::kB,    KeyBindings::kC,    KeyBindings::kD,
                                   KeyBindings::kSp,  KeyBindings::kLf,   KeyBindings::kLf2,  KeyBindings::kHd,
                                   KeyBindings::kPause, KeyBindings::kStart};
  // Each player's keyboard map is searched in kOrder, and the first bit whose key matches wins; a
  // player with no match passes to the next.
  const int players = KeyBindings::simultaneousPlayers();
  for (int i = 0; i < players; ++i) {
    const KeyBindings::BindingMap bindings = KeyBindings::getInstance().currentBindings(i, KeyBindings::kKindKeyboard);
    int match = 0;
    for (int bit : kOrder) {
      const auto it = bindings.find(bit);
      if (it != bindings.end() && it->second == keyCode) {
        match = bit;
        break;
      }
    }
    if (match == 0) continue;
    // Pause acts only on press and keeps looking through later players.
    if (match == KeyBindings::kPause) {
      if (pressed) host_->requestPause();
      continue;
    }
    // Outside pause, the matching player's current-controller setting is set to 1.
    if (!host_->isPaused()) userDefaultsSetInt(settings::playerKey(i + 1, settings::kCurrentController.name).c_str(), 1);
    if (pressed) {
      // The bit goes to the device's slot, not to player i, and the return ends the search at the
      // first player that matched.
      host_->setPendingButtons(static_cast<uint32_t>(match), slot);
    } else {
      host_->clearPendingButtons(static_cast<uint32_t>(match), slot);
    }
    return;
  }
}
