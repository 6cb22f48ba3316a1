// The title's main menu: three text entries in the middle column (single player, two players, the
// achievements section), the settings and social-page buttons in the top corners, a description line, and an
// exit confirmation on the back key. Every entry opens on its second tap; the first tap (or a key move onto
// it) selects it and shows its description.
#pragma once

#include <array>
#include <string>

#include "ExitConfirmation.h"
#include "KelLayer.h"
#include "sgTypes.h"

namespace sg2d {
class SGLabelTTF;
class SGMenu;
class SGMenuItem;
class SGScene;
}  // namespace sg2d

class KelMenu;
class KelMenuItemLabel;

class MainMenu : public KelLayer {
 public:
  enum Entry { kMainMission = 0, kMultiplayer = 1, kGameCenter = 2, kSettings = 3, kSocialPage = 4 };
  static constexpr int kEntryCount = 5;
  static constexpr int kMenuTag = 600;
  static constexpr int kPanelTag = 601;
  static constexpr int kConfirmMenuTag = 602;
  static constexpr int kYesTag = 603;
  static constexpr int kNoTag = 604;
  static constexpr int kConfirmLabelTag = 605;
  static const sg2d::Color3B kEntryColour;     // (0, 179, 255): entries not selected
  static const sg2d::Color3B kSelectedColour;  // white
  static constexpr const char* kMusic = "02 - GO AHEAD.mp3";
  static constexpr const char* kPreSelectSound = "preSelectEffect.mp3";
  static constexpr const char* kSelectSound = "selectEffect.mp3";
  // The two social pages are settings: the family's page (touch) and the hardware family's page (keys).
  static constexpr const char* kSocialPageUrlKey = "socialPageUrl";
  static constexpr const char* kFamilyPageUrlKey = "familyPageUrl";
  static constexpr const char* kDefaultSocialPageUrl = "https://corvane.example.org/community";
  static constexpr const char* kDefaultFamilyPageUrl = "https://corvane.example.org/vexa";

  static MainMenu* create();
  static sg2d::SGScene* scene();
  bool init() override;

  // Touch callbacks of the five entries (the key moves call them too).
  void selectMainMission(sg2d::SGObject* sender);
  void selectMultiplayer(sg2d::SGObject* sender);
  void selectGameCenter(sg2d::SGObject* sender);
  void selectSettings(sg2d::SGObject* sender);
  void selectSocialPage(sg2d::SGObject* sender);

  void moveFocusDown() override;
  void moveFocusUp() override;
  void moveFocusLeft() override;
  void moveFocusRight() override;
  void activateFocused() override;
  void onBackKey() override;

  void showExitConfirmation();
  void closeExitConfirmation(sg2d::SGObject* sender = nullptr);
  void quitApplication(sg2d::SGObject* sender = nullptr);
  void selectByVerticalPosition(int position);
  void selectByHorizontalPosition(int position);

  // What tests read.
  int getVerticalPosition() const { return vertical_; }
  int getHorizontalPosition() const { return horizontal_; }
  bool isArmed(int entry) const { return entry >= 0 && entry < kEntryCount && armed_[entry]; }
  bool isExitConfirmationShown() const { return confirmation_.isShown(); }
  bool isYesFocused() const { return confirmation_.isYesFocused(); }
  sg2d::SGMenuItem* getEntry(int entry) const;
  sg2d::SGLabelTTF* getEntryLabel(int entry) const;
  sg2d::SGLabelTTF* getDescriptionLabel() const { return description_; }

 private:
  // The common path of the five callbacks: record, describe, open when armed, recolour, arm.
  void selectEntry(int entry);
  // Opens an entry: a new screen (false when this build has none: the menu stays), or the social page.
  bool openEntry(int entry, bool byKey);
  sg2d::SGScene* sceneFor(int entry) const;

  std::array<sg2d::SGMenuItem*, kEntryCount> entries_{};
  std::array<sg2d::SGLabelTTF*, 3> labels_{};
  std::array<bool, kEntryCount> armed_{};
  sg2d::SGMenu* menu_ = nullptr;
  sg2d::SGLabelTTF* description_ = nullptr;
  ExitConfirmation confirmation_{{kPanelTag, kConfirmLabelTag, kConfirmMenuTag, kYesTag, kNoTag}};
  int fontSize_ = 0;
  int vertical_ = 0;
  int horizontal_ = 1;
};
