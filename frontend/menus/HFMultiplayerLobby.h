// The sibling family's two-player lobby: a matching plate and label that ask the emulation thread to start a
// network session, a network warning, and the way back to the main menu. The connection itself is answered by
// the event-handler base. In Chinese (language 4) the title, the label and the warning are fixed texts.
#pragma once

#include "KelLayerEventHandler.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItem;
class SGScene;
}  // namespace sg2d
class KelMenuItemLabel;

class HFMultiplayerLobby : public KelLayerEventHandler {
 public:
  static constexpr int kChineseLanguage = 4;
  static const char* const kChineseTitle;
  static const char* const kChineseMatching;
  static const char* const kChineseWarning;

  static HFMultiplayerLobby* create();
  static sg2d::SGScene* scene();

  bool init() override;
  const char* getHandlerName() override { return "HFMultiplayerLobby"; }
  // A failed match ends matching, so a tap asks again.
  void emuLobbyError() override;

  void startMatching(sg2d::SGObject* sender = nullptr);
  void goBack(sg2d::SGObject* sender = nullptr);
  void setStartFocus(int focus);
  void returnToMainMenu(float dt);
  void moveFocusDown() override;
  void moveFocusUp() override;
  void moveFocusLeft() override {}
  void moveFocusRight() override {}
  void activateFocused() override;
  void onBackKey() override { goBack(); }

  // The warning's vertical offset: by screen kind, else by application id.
  static float warningOffset(bool tablet, int appId);

  bool isMatching() const { return matching_; }
  int getKeyFocus() const { return focus_; }
  sg2d::SGLabelTTF* titleLabel() const { return title_; }
  sg2d::SGLabelTTF* warningLabel() const { return warning_; }
  KelMenuItemLabel* matchingLabel() const { return matchingLabel_; }
  sg2d::SGMenuItem* matchingPlate() const { return plate_; }

 private:
  bool leaveFor(sg2d::SGScene* next);

  sg2d::SGLabelTTF* title_ = nullptr;
  sg2d::SGLabelTTF* warning_ = nullptr;
  KelMenuItemLabel* matchingLabel_ = nullptr;
  sg2d::SGMenuItem* plate_ = nullptr;
  bool matching_ = false;
  int focus_ = 0;
};
