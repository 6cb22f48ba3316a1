// The host's GL side of the game screen: the filter and HUD programs, the scanline mask, the HUD with
// its overlays and touch controls, and the layouts' state images. UI thread, GL context current.
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ControlsLayout.h"
#include "GameManager.h"
#include "KelTexture2D.h"
#include "SGGLStateCache.h"
#include "SGImage.h"
#include "SGReloadableTexture.h"
#include "app_paths.h"
#include "host_files.h"
#include "platform_profile.h"
#include "sgLog.h"

using namespace sg2d;

namespace {

// Shader sources are small; anything larger is refused unread.
constexpr size_t kMaxShaderFileSize = 1 << 20;

// A texture from a PNG file; a file that is missing or does not decode gives an empty texture.
KelTexture2D* textureFromImage(SGImage* image) {
  // A null image gives a texture with no initWithImage call and no log line; a failed upload is
  // logged, but the texture is still returned.
  auto* texture = new KelTexture2D();
  if (image != nullptr && !texture->initWithImage(image)) sgLog("game screen: an image did not upload");
  return texture;
}

// Returns an image the caller must release, or null after releasing the image that failed to
// decode.
SGImage* decodeImage(const std::string& path) {
  auto* image = new SGImage();
  if (!image->initWithImageFile(path.c_str(), SGImage::kImageFormatPng)) {
    sgLog("game screen: cannot read image %s", path.c_str());
    image->release();
    return nullptr;
  }
  return image;
}

// Binds a texture to unit 1 and leaves unit 0 active, as every other texture call expects.
void bindOnUnit1(GLuint texture) {
  // The cached binding already matches, so nothing changes and the active unit stays as it is.
  if (glStateBoundTexture(1) == static_cast<GLint>(texture)) return;
  glStateBindTexture2DN(1, texture);
  // The bind through the cache leaves unit 1 active, so unit 0 is switched back here.
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

// ---- Programs ----------------------------------------------------------------------------------

void GameManager::setShaderFrameSizes(int textureWidth, int textureHeight, int frameWidth, int frameHeight) {
  // Only stored; the programs see these values the next time setProgramUniforms runs, when a
  // program loads or after markUniformsDirty.
  shaderTextureWidth_ = textureWidth;
  shaderTextureHeight_ = textureHeight;
  shaderFrameWidth_ = frameWidth;
  shaderFrameHeight_ = frameHeight;
}

// Returns 0 when the file cannot be read, when no shader object is made, or when the source fails
// to compile. Only a compile failure turns on the fallback, so a second call compiles with the
// precision lines commented out.
unsigned int GameManager::compileShader(const std::string& file, unsigned int type) {
  std::vector<uint8_t> data;
  if (host::readWholeFile(bundleFilePath(file), kMaxShaderFileSize, data) != host::ReadStatus::kOk) {
    sgLog("game screen: cannot read shader %s", file.c_str());
    return 0;
  }
  // The source is handed over with its length: the file carries no terminating zero.
  std::string source(data.begin(), data.end());
  if (shaderFallback_) {
    // Devices that refuse the precision lines get them commented out.
    for (const char* line : {"#if GL_ES", "precision highp float;", "#endif"}) {
      // Only the first occurrence of each line is touched. Its first two characters become "//",
      // so "#if GL_ES" reads "//f GL_ES".
      const size_t at = source.find(line);
      if (at != std::string::npos) source.replace(at, 2, "//");
    }
  }
  const GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  const GLchar* text = source.data();
  const GLint length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint logLength = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    std::string log(logLength > 0 ? static_cast<size_t>(logLength) : 1, '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    // The "; retrying" suffix appears only while the fallback is still off, which is the first
    // compile failure.
    sgLog("game screen: shader %s does not compile%s", file.c_str(), shaderFallback_ ? "" : "; retrying");
    glDeleteShader(shader);
    // The fallback stays on for every later compile, including other programs.
    shaderFallback_ = true;
    return 0;
  }
  return shader;
}

// Leaves the program bound. Names that the shader lacks have location -1 and are skipped, so one
// routine serves both programs.
void GameManager::setProgramUniforms(unsigned int program) {
  glStateUseProgram(program);
  const auto set1i = [program](const char* name, GLint v) {
    const GLint at = glGetUniformLocation(program, name);
    if (at >= 0) glUniform1i(at, v);
  };
  const auto set2f = [program](const char* name, float x, float y) {
    const GLint at = glGetUniformLocation(program, name);
    if (at >= 0) glUniform2f(at, x, y);
  };
  // The frame is sampled from unit 0 and the scanline mask from unit 1, which matches what
  // useFilterProgram binds.
  set1i("sampler", 0);
  set1i("scanline_sampler", 1);
  set2f("textureSize", static_cast<float>(shaderTextureWidth_), static_cast<float>(shaderTextureHeight_));
  set2f("sourceSize", static_cast<float>(shaderFrameWidth_), static_cast<float>(shaderFrameHeight_));
  set2f("screenSize", static_cast<float>(uniformScreenWidth_), static_cast<float>(uniformScreenHeight_));
}

// Returns 0 when either stage fails or the link fails. The fragment stage is compiled only after
// the vertex stage works.
unsigned int GameManager::loadProgram(const char* name) {
  const std::string base(name);
  GLuint vertex = compileShader(base + ".vsh", GL_VERTEX_SHADER);
  // The failed compile has just turned on the fallback, so this second attempt runs without the
  // precision lines. A read failure leaves the flag as it was, and then there is no retry.
  if (vertex == 0 && shaderFallback_) vertex = compileShader(base + ".vsh", GL_VERTEX_SHADER);
  GLuint fragment = vertex != 0 ? compileShader(base + ".fsh", GL_FRAGMENT_SHADER) : 0;
  if (vertex != 0 && fragment == 0 && shaderFallback_) fragment = compileShader(base + ".fsh", GL_FRAGMENT_SHADER);
  if (vertex == 0 || fragment == 0) {
    if (vertex != 0) glDeleteShader(vertex);
    sgLog("game screen: program \"%s\" not made", name);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  // Attribute locations take effect only if bound before glLinkProgram.
  glBindAttribLocation(program, kVertexAttrib_Position, "position");
  glBindAttribLocation(program, kVertexAttrib_TexCoords, "texcoord");
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // Deleting the shaders once linking is done is allowed in GL: they stay alive while attached and
  // are freed together with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  if (linked != GL_TRUE) {
    sgLog("game screen: program \"%s\" does not link", name);
    glDeleteProgram(program);
    return 0;
  }
  // Uniforms are set once at load; later changes go through the dirty flags.
  setProgramUniforms(program);
  return program;
}

void GameManager::createShaders() {
  // Does nothing once done; deleteShaders clears the flag so that this rebuilds.
  if (shadersReady_) return;
  const auto& device = DeviceInfo::getInstance();
  const auto size = PlatformProfile::getInstance().isViewLandscape() == 1 ? device.getLandscapeScreenSize()
                                                                          : device.getPortraitScreenSize();
  uniformScreenWidth_ = size.first;
  uniformScreenHeight_ = size.second;
  const int mode = scanlineMode_.load();
  // A mode outside 0 to 2 falls back to entry 0 of the filter names.
  filterProgram_ = loadProgram(kFilterProgramNames[mode < 0 || mode > 2 ? 0 : mode]);
  hudProgram_ = loadProgram(kHudProgramName);
  // loadProgram has just set every uniform, so neither program needs a refresh.
  hudUniformsDirty_ = filterUniformsDirty_ = false;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  scanlineTexture_ = texture;
  glStateBindTexture2DN(1, texture);
  // The mask is 8 × 8 two-byte texels, 16 bytes per row, read tightly packed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 8, 8, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
               scanlineMaskPixels(scanlineMask_.load()));
  // Nearest filtering and edge clamping keep each mask texel as it is, with no blending between
  // neighbours.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The state cache binds without tracking the active unit: leaving unit 1 active would send the
  // next texture call that the cache skips to the mask.
  glActiveTexture(GL_TEXTURE0);
  shadersReady_ = true;
}

// Resets every handle to 0 and clears shadersReady_, so the next createShaders builds everything
// again.
void GameManager::deleteShaders() {
  if (filterProgram_ != 0) glStateDeleteProgram(filterProgram_);
  if (hudProgram_ != 0) glStateDeleteProgram(hudProgram_);
  filterProgram_ = hudProgram_ = 0;
  if (scanlineTexture_ != 0) glStateDeleteTexture(scanlineTexture_);
  scanlineTexture_ = 0;
  shadersReady_ = false;
}

void GameManager::markUniformsDirty() {
  // Both programs get fresh uniforms on their next use*Program call, with the screen size worked
  // out again here for the current orientation.
  hudUniformsDirty_ = filterUniformsDirty_ = true;
  const auto& device = DeviceInfo::getInstance();
  const auto size = PlatformProfile::getInstance().isViewLandscape() == 1 ? device.getLandscapeScreenSize()
                                                                          : device.getPortraitScreenSize();
  uniformScreenWidth_ = size.first;
  uniformScreenHeight_ = size.second;
}

void GameManager::discardGLErrors() {
  // Drains pending GL errors, stopping after at most 64 so the loop always ends.
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

void GameManager::useFilterProgram() {
  glStateUseProgram(filterProgram_);
  // Program 0 is still made current, but uniforms are only sent to a real program.
  if (filterProgram_ != 0 && filterUniformsDirty_) {
    setProgramUniforms(filterProgram_);
    filterUniformsDirty_ = false;
  }
  // The mask is bound on each use, so texture calls made between frames cannot leave another
  // texture on unit 1.
  if (scanlineTexture_ != 0) bindOnUnit1(scanlineTexture_);
}

void GameManager::useHudProgram() {
  glStateUseProgram(hudProgram_);
  if (hudProgram_ != 0 && hudUniformsDirty_) {
    setProgramUniforms(hudProgram_);
    hudUniformsDirty_ = false;
  }
}

// Overlay textures are gathered under the lock and released outside it. Each record keeps its
// entry with a null texture, so drawHud decodes it again on a later frame.
void GameManager::releaseGraphics() {
  deleteShaders();
  std::vector<SGObject*> textures;
  {
    std::lock_guard<std::mutex> lock(overlayMutex_);
    textures.swap(retiredOverlayTextures_);
    for (auto& [name, record] : overlays_) {
      if (record.texture != nullptr) textures.push_back(record.texture);
      record.texture = nullptr;
    }
  }
  for (SGObject* t : textures) t->release();
  defaultLayout_.unloadTextures();
  customLayout_.unloadTextures();
  characterSelectLayout_.unloadTextures();
}

// ---- HUD ---------------------------------------------------------------------------------------

void GameManager::drawHud() {
  // Textures of overlays cleared since the last frame.
  std::vector<SGObject*> retired;
  {
    // Retired textures are released even on frames that return early below.
    std::lock_guard<std::mutex> lock(overlayMutex_);
    retired.swap(retiredOverlayTextures_);
  }
  for (SGObject* t : retired) t->release();

  const int touchMode = touchControlMode_.load();
  // Nothing is drawn in touch modes 0 and 5, while keys are in use, or without a HUD program.
  if (touchMode == 0 || touchMode == 5 || keysInUse_.load() || hudProgram_ == 0) return;
  const GLint opacity = glGetUniformLocation(hudProgram_, "opacity");
  glEnable(GL_BLEND);
  glStateBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const int mode = mode_.load();

  // Overlays are drawn in every touch mode except mode 2, where they are drawn only during the
  // intro.
  if (!(touchMode == 2 && mode != kIntro)) {
    // Images are decoded outside the overlay lock: the title hooks take it on the emulation thread
    // every frame.
    std::vector<std::pair<std::string, std::string>> toDecode;
    {
      std::lock_guard<std::mutex> lock(overlayMutex_);
      for (auto& [name, record] : overlays_)
        if (!record.hidden && record.texture == nullptr) toDecode.emplace_back(name, record.imagePath);
    }
    std::vector<std::pair<std::string, KelTexture2D*>> made;
    for (auto& [name, path] : toDecode) {
      SGImage* image = decodeImage(path);
      made.emplace_back(name, textureFromImage(image));
      if (image != nullptr) image->release();
    }
    // This lock is held through the overlay drawing below, so the records cannot change while they
    // are drawn.
    std::lock_guard<std::mutex> lock(overlayMutex_);
    for (auto& [name, texture] : made) {
      auto it = overlays_.find(name);
      // A record that was removed, or that got a texture from elsewhere meanwhile, makes the new
      // texture redundant.
      if (it != overlays_.end() && it->second.texture == nullptr) {
        it->second.texture = texture;
      } else {
        texture->release();  // cleared or made meanwhile
      }
    }
    for (auto& [name, record] : overlays_) {
      if (!record.hidden && record.texture != nullptr) {
        // The sign of alpha is dropped: -128 and 128 both draw at about 0.5 opacity.
        glUniform1f(opacity, static_cast<float>(std::abs(record.alpha)) / 255.0f);
        static_cast<KelTexture2D*>(record.texture)
            ->drawInRect(0, 0, static_cast<float>(uniformScreenWidth_), static_cast<float>(uniformScreenHeight_));
      }
      // Alpha steps for every record, including hidden ones and ones still without a texture.
      record.stepAlpha();
    }
  }

  // Mode 2 draws the pad and the face buttons as well, while mode 3 draws only start, coin and
  // load.
  if (touchMode == 2 || touchMode == 3) {
    glUniform1f(opacity, controlsOpacity_.load());
    ControlsLayout* layout = activeLayout_.load();
    if (layout != nullptr) {
      const uint32_t b = shownButtons_.load();
      // Each control is drawn in the state "pressed" when its bit in the shown-buttons word is
      // set.
      const auto pressed = [b](uint32_t bit) { return (b & bit) ? "pressed" : "default"; };
      if (touchMode == 2) {
        // Button C is drawn for every app except 2; for app 2 it needs autofire on player 0 or the
        // show-C flag.
        const bool showC = appId_ != 2 || autofireEnabled_[0].load() || showButtonC_.load();
        static const char* const kDirections[] = {"up",       "down",    "default",   "left",      "up-left",
                                                  "down-left", "default", "right",     "up-right",  "down-right"};
        // The low four bits combine into a direction: 5 (1 + 4) gives "up-left" and 10 (2 + 8)
        // gives "down-right". Opposite pairs such as 3 give "default", and 11 to 15 fall outside
        // the table and also give "default".
        const uint32_t direction = b & 0xF;
        const char* dpadState = (direction == 0 || direction > 10) ? "default" : kDirections[direction - 1];
        // Apps 16 to 20 draw no pad or face buttons.
        if (appId_ < 16 || appId_ > 20) {
          layout->drawItemState("dpad", dpadState);
          layout->drawItemState("a", pressed(0x100));
          layout->drawItemState("b", pressed(0x200));
          if (showC) layout->drawItemState("c", pressed(0x400));
          if (smallJumpEnabled_.load()) layout->drawItemState("d", pressed(0x800));
        }
      }
      layout->drawItemState("start", pressed(0x1000));
      // App 19 shows coin only when the platform kind is 3.
      if (appId_ != 19 || PlatformProfile::getInstance().getPlatformKind() == 3)
        layout->drawItemState("coin", pressed(0x2000));
      if (appId_ == 18 || appId_ == 19) layout->drawItemState("load", "default");
    }
  } else {
    // Without touch controls the opacity uniform goes back to full.
    glUniform1f(opacity, 1.0f);
  }
  glDisable(GL_BLEND);
}

// ---- Layout images -----------------------------------------------------------------------------

void ControlsLayout::loadTextures() {
  // Done once per layout until unloadTextures. Textures are shared through a cache keyed by source
  // file, and a cached one gets an extra retain for this layout.
  if (texturesLoaded_) return;
  auto& cache = sharedTextures();
  for (const auto& [itemName, item] : items_) {
    for (const auto& [stateName, state] : item.states) {
      // A file used by several states or items is loaded only once.
      if (textures_.count(state.srcFile) != 0) continue;
      SGObject* texture = nullptr;
      auto it = cache.find(state.srcFile);
      if (it != cache.end()) {
        texture = it->second;
        texture->retain();
      } else {
        // An empty file name is never read and yields an empty texture.
        SGImage* image = state.srcFile.empty() ? nullptr : decodeImage(bundleFilePath(state.srcFile));
        texture = textureFromImage(image);
        if (image != nullptr) image->release();
        cache[state.srcFile] = texture;
      }
      textures_[state.srcFile] = texture;
    }
  }
  texturesLoaded_ = true;
}

// An unknown item, or a state that stateOrDefault cannot resolve, draws nothing.
void ControlsLayout::drawItemState(const std::string& itemName, const std::string& stateName) {
  auto item = items_.find(itemName);
  if (item == items_.end()) return;
  const ControlsLayoutState* state = item->second.stateOrDefault(stateName);
  if (state == nullptr) return;
  // Made on first draw, on the thread that has the GL context.
  loadTextures();
  auto* texture = static_cast<KelTexture2D*>(textureForFile(state->srcFile));
  if (texture == nullptr) return;
  const LayoutRect& s = state->srcRect;
  const LayoutRect& d = item->second.dstRect;
  // The state's source sub-rectangle is drawn into the item's destination rectangle.
  texture->drawSubRect(s.x, s.y, s.w, s.h, d.x, d.y, d.w, d.h);
}
