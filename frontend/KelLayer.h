// The base layer of the front-end screens: a background fitted to the window whose own units lay out the
// children, factories for sprites, localised labels and menu items, and focus navigation by keyboard, arcade
// cabinet and game controller through the players' key bindings.
#pragma once

#include <array>
#include <map>
#include <string>

#include "SGKeyDispatchers.h"
#include "SGLayer.h"
#include "SGTexture2D.h"
#include "UiToolkit.h"

namespace sg2d {
class SGLabelTTF;
class SGMenuItem;
class SGMenuItemSprite;
class SGScene;
class SGSprite;
}  // namespace sg2d

class KelMenu;
class KelMenuItemLabel;

class KelLayer : public sg2d::SGLayerRGBA, public sg2d::SGKeyboardDelegate {
 public:
  // Neighbours of a focusable node: left, right, up, down (null: none).
  struct Neighbours {
    sg2d::SGNode* left = nullptr;
    sg2d::SGNode* right = nullptr;
    sg2d::SGNode* up = nullptr;
    sg2d::SGNode* down = nullptr;
  };
  static constexpr int kButtonLabelTag = 300;
  static constexpr int kControllerHintZ = 5;
  // What a key press asks of the navigation.
  enum class KeyAction { kNone, kUp, kDown, kLeft, kRight, kActivate, kBack };
  // The press read through the players' keyboard bindings (keyboard, cabinet and controller codes alike): the
  // first player, and within a player the first of up, down, left, right, A, C, pause, D, whose code it is.
  // `player` gets that player's index, or -1 when no binding names the key.
  static KeyAction keyAction(int keyCode, int* player = nullptr);

  KelLayer();
  ~KelLayer() override;

  bool init() override;
  void onEnter() override;
  void onEnterTransitionDidFinish() override;
  void onExit() override;
  void visit() override;
  void onBackKey() override;

  virtual void setNavigationEnabled(bool enabled);
  virtual void moveFocusDown();
  virtual void moveFocusUp();
  virtual void moveFocusLeft();
  virtual void moveFocusRight();
  virtual void activateFocused();
  virtual void onLobbyInvitationDuringParty();
  virtual bool isKeyboardEnabled();
  virtual void setKeyboardEnabled(bool enabled);
  virtual void onKeyPressed(int keyCode);
  virtual void onKeyReleased(int keyCode);
  virtual void handleKey(int keyCode, bool pressed, int device);
  // Registers the node (or replaces its neighbours). The node and its neighbours are kept alive while it is
  // registered. The first node registered, or one registered with makeCurrent, becomes the focus.
  virtual void registerFocusNode(sg2d::SGNode* node, const Neighbours& neighbours, bool makeCurrent);
  virtual void unregisterFocusNode(sg2d::SGNode* node);
  virtual bool focusNode(sg2d::SGNode* node);
  virtual void moveFocus(sg2d::SGNode* from, sg2d::SGNode* to);

  // The keyboard dispatcher's calls.
  void onKeyPressed(int keyCode, void*) override { onKeyPressed(keyCode); }
  void onKeyReleased(int keyCode, void*) override { onKeyReleased(keyCode); }

  // Background and layout.
  void setBackground(const std::string& imageName);
  void addToBackground(sg2d::SGNode* node);
  void addToBackgroundWithZOrder(sg2d::SGNode* node, int z);
  void addToBackgroundAt(sg2d::SGNode* node, float x, float y);
  void addToBackgroundAtWithZOrder(sg2d::SGNode* node, int z, float x, float y);
  // Takes the node, and everything under it, out of the key navigation first.
  void removeFromBackground(sg2d::SGNode* node);
  KelMenu* setAttachedList(sg2d::SGNode* node);
  static void centreChild(sg2d::SGNode* parent, sg2d::SGNode* child);
  void setLabelFont(const std::string& fontName, int size);
  // A null scene (no screen for that id) is refused: the current screen stays. False then.
  bool replaceScene(sg2d::SGScene* scene);
  bool pushScene(sg2d::SGScene* scene);
  void popToRootScene(sg2d::SGScene* scene = nullptr);

  // Factories; positions in background units.
  sg2d::SGSprite* createSprite(const std::string& imageName);
  sg2d::SGSprite* createSpriteAt(const std::string& imageName, float x, float y);
  sg2d::SGSprite* createSpriteAtPoint(const std::string& imageName, const sg2d::SGPoint& p);
  sg2d::SGLabelTTF* createLabel(const std::string& key);
  sg2d::SGLabelTTF* createLabelAt(const std::string& key, float x, float y);
  sg2d::SGLabelTTF* createLabelAtPoint(const std::string& key, const sg2d::SGPoint& p);
  sg2d::SGLabelTTF* createFittedLabelAt(const std::string& key, float x, float y, float width, float height);
  sg2d::SGMenuItemSprite* initButton(sg2d::MenuSelector selector, sg2d::SGMenuItemSprite* item,
                                     const std::string& imageName);
  sg2d::SGMenuItemSprite* initButtonAt(sg2d::MenuSelector selector, sg2d::SGMenuItemSprite* item,
                                       const std::string& imageName, float x, float y);
  sg2d::SGMenuItemSprite* initButtonAtPoint(sg2d::MenuSelector selector, sg2d::SGMenuItemSprite* item,
                                            const std::string& imageName, const sg2d::SGPoint& p);
  sg2d::SGMenuItemSprite* createButton(sg2d::MenuSelector selector, const std::string& imageName);
  sg2d::SGMenuItemSprite* createButtonAt(sg2d::MenuSelector selector, const std::string& imageName, float x, float y);
  sg2d::SGMenuItemSprite* createButtonAtPoint(sg2d::MenuSelector selector, const std::string& imageName,
                                              const sg2d::SGPoint& p);
  sg2d::SGMenuItemSprite* initLabelledButton(sg2d::SGObject* target, sg2d::MenuSelector selector,
                                             sg2d::SGMenuItemSprite* item, const std::string& imageName,
                                             const std::string& key);
  sg2d::SGMenuItemSprite* initLabelledButtonAt(sg2d::SGObject* target, sg2d::MenuSelector selector,
                                               sg2d::SGMenuItemSprite* item, const std::string& imageName,
                                               const std::string& key, float x, float y);
  sg2d::SGMenuItemSprite* initLabelledButtonAtPoint(sg2d::SGObject* target, sg2d::MenuSelector selector,
                                                    sg2d::SGMenuItemSprite* item, const std::string& imageName,
                                                    const std::string& key, const sg2d::SGPoint& p);
  sg2d::SGMenuItemSprite* createLabelledButton(sg2d::SGObject* target, sg2d::MenuSelector selector,
                                               const std::string& imageName, const std::string& key);
  sg2d::SGMenuItemSprite* createLabelledButtonAt(sg2d::SGObject* target, sg2d::MenuSelector selector,
                                                 const std::string& imageName, const std::string& key, float x,
                                                 float y);
  sg2d::SGMenuItemSprite* createLabelledButtonAtPoint(sg2d::SGObject* target, sg2d::MenuSelector selector,
                                                      const std::string& imageName, const std::string& key,
                                                      const sg2d::SGPoint& p);
  // The colour is 0xBBGGRR: red in the low byte.
  sg2d::SGMenuItemSprite* initColouredLabelledButtonAt(sg2d::MenuSelector selector, sg2d::SGMenuItemSprite* item,
                                                       const std::string& imageName, const std::string& key,
                                                       unsigned colour, float x, float y);
  sg2d::SGMenuItemSprite* initColouredLabelledButtonAtPoint(sg2d::MenuSelector selector,
                                                            sg2d::SGMenuItemSprite* item,
                                                            const std::string& imageName, const std::string& key,
                                                            unsigned colour, const sg2d::SGPoint& p);
  sg2d::SGMenuItemSprite* createColouredLabelledButtonAt(sg2d::MenuSelector selector, const std::string& imageName,
                                                         const std::string& key, unsigned colour, float x, float y);
  sg2d::SGMenuItemSprite* createColouredLabelledButtonAtPoint(sg2d::MenuSelector selector,
                                                              const std::string& imageName, const std::string& key,
                                                              unsigned colour, const sg2d::SGPoint& p);
  KelMenuItemLabel* createLabelItem(sg2d::MenuSelector selector, const std::string& key);
  KelMenuItemLabel* createLabelItemAt(sg2d::MenuSelector selector, const std::string& key, float x, float y);
  KelMenuItemLabel* createFittedLabelItemAt(sg2d::MenuSelector selector, const std::string& key, float x, float y,
                                            float width, float height);
  KelMenuItemLabel* createAlignedLabelItemAt(sg2d::MenuSelector selector, const std::string& key,
                                             sg2d::TextAlignment alignment, float x, float y);
  void addControllerHints(float x, float y);

  // What screens and tests read.
  sg2d::SGSprite* getBackground() const { return background_; }
  float getBackgroundWidth() const { return backgroundWidth_; }
  float getBackgroundHeight() const { return backgroundHeight_; }
  KelMenu* getAttachedList() const { return attachedList_; }
  sg2d::SGNode* getFocusedNode() const { return focus_; }
  bool isFocusRegistered(sg2d::SGNode* node) const { return focusMap_.count(node) != 0; }
  size_t focusCount() const { return focusMap_.size(); }
  int getLastInputPlayer() const { return lastInputPlayer_; }
  bool isNavigationEnabled() const { return navigationEnabled_; }
  UiToolkit& toolkit() { return toolkit_; }

 protected:
  static void selectItem(sg2d::SGNode* node);
  static void unselectItem(sg2d::SGNode* node);
  static void activateItem(sg2d::SGNode* node);
  void setAttachedListRetained(KelMenu* list);
  // Forgets the node everywhere in the navigation: its entry, the neighbour slots naming it, the list.
  void detachFromNavigation(sg2d::SGNode* node);
  void releaseFocusMap();
  void placeButtonLabel(sg2d::SGMenuItemSprite* item, const std::string& key, const sg2d::Color3B* colour,
                        const std::string& imageName);
  // Leaves for the scene: navigation off, every child removed, the scene shown. A null scene is refused and
  // the screen stays as it was; false then.
  bool clearAndReplaceScene(sg2d::SGScene* scene);

  bool navigationEnabled_ = false;
  bool keyboardEnabled_ = false;
  std::map<sg2d::SGNode*, Neighbours> focusMap_;  // keys and neighbours retained
  sg2d::SGNode* focus_ = nullptr;                 // a key of the map, or null
  int lastInputPlayer_ = -1;
  UiToolkit toolkit_;
  float backgroundWidth_ = 0;
  float backgroundHeight_ = 0;
  sg2d::SGSprite* background_ = nullptr;
  sg2d::SGNode* tag99Child_ = nullptr;
  KelMenu* attachedList_ = nullptr;  // retained
  std::string labelFont_;
  int labelFontSize_ = 0;
};
