// The press-start screen: a background and a blinking prompt; one tap anywhere (or the activate key) leads to
// the main menu; the back key asks whether to quit.
#pragma once

#include "ExitConfirmation.h"
#include "KelLayerEventHandler.h"

namespace sg2d {
class SGScene;
class SGSet;
class SGEvent;
}  // namespace sg2d

class KelMenu;
class KelMenuItemLabel;

class TapToStart : public KelLayerEventHandler {
 public:
  static constexpr int kPromptMenuTag = 700;
  static constexpr int kPanelTag = 702;
  static constexpr int kConfirmMenuTag = 703;
  static constexpr int kConfirmLabelTag = 704;
  static constexpr int kYesTag = 705;
  static constexpr int kNoTag = 706;
  static constexpr int kBlinkRounds = 50;
  static constexpr const char* kSelectSound = "selectEffect.mp3";

  static sg2d::SGScene* scene();
  static TapToStart* create();
  bool init() override;
  void onEnterTransitionDidFinish() override;
  void onTouchesEnded(sg2d::SGSet* touches, sg2d::SGEvent* event) override;

  // Activate taps the prompt, or answers the exit confirmation where its focus is; left and right move that
  // focus.
  void activateFocused() override;
  void moveFocusDown() override {}
  void moveFocusUp() override {}
  void moveFocusLeft() override;
  void moveFocusRight() override;
  void onBackKey() override;
  const char* getHandlerName() override { return "TapToStart"; }

  void onTap(sg2d::SGObject* sender = nullptr);
  void showExitConfirmation();
  void confirmExit(sg2d::SGObject* sender = nullptr);
  void cancelExit(sg2d::SGObject* sender = nullptr);

  bool isLeaving() const { return leaving_; }
  bool isExitConfirmationOpen() const { return confirmation_.isShown(); }
  bool isYesFocused() const { return confirmation_.isYesFocused(); }
  KelMenuItemLabel* getPrompt() const { return prompt_; }

 private:
  KelMenuItemLabel* prompt_ = nullptr;
  KelMenu* promptMenu_ = nullptr;
  ExitConfirmation confirmation_{{kPanelTag, kConfirmLabelTag, kConfirmMenuTag, kYesTag, kNoTag}};
  bool leaving_ = false;
};
