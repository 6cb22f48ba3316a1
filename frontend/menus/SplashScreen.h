// The first scene of every start. While its logos fade in and out it prepares the process: navigation flags,
// the settings' first-run values, the save files, the string table, the controllers, the achievement list,
// the sound level and the video defaults. When the logos are done it moves on to the intro.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "SGLayer.h"
#include "UiToolkit.h"

namespace sg2d {
class SGScene;
class SGSprite;
}  // namespace sg2d

class SplashScreen : public sg2d::SGLayerColor {
 public:
  static constexpr int kWhiteBackgroundTag = 600;

  static sg2d::SGScene* scene();
  static SplashScreen* create();
  bool init() override;

  // Emulator, music and effects levels from a stored "volume" (settings::volumeLevel).
  static void applyVolume(int level);

  // Images fade in and out one after the other; missing ones are skipped.
  void showImageSequence(const std::vector<std::string>& images);
  // The first logo stays while the further ones fade in and out; a missing first logo moves on at once.
  void showLogoSequence(const std::vector<std::string>& logos);
  void showNumberedSplash(int count);
  void showThreeLogos(const std::string& first, const std::string& second, const std::string& third);
  // Once: the intro (or the press-start screen for titles without one).
  void goToNextScene();

  bool hasLeft() const { return left_; }

 private:
  sg2d::SGSprite* logo(const std::string& name);
  void writeFirstRunValues();
  void createSaveFiles();
  void fixVideoDefaults();

  UiToolkit toolkit_;
  std::map<std::string, sg2d::SGSprite*> logos_;  // children of this layer
  bool left_ = false;
};
