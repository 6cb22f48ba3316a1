// The on-screen touch controls: named items with a destination rectangle, a maximum rectangle,
// a locked flag and one image (file and rectangle) per visual state. Read from and written to
// the layout XML files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "XMLParser.h"

namespace sg2d {
class SGObject;
}

// Screen rectangles in window points (origin top left, y downward); source rectangles in texels.
// Eight-byte aligned so a rectangle is read and written as one 64-bit value (see loadRect).
struct alignas(8) LayoutRect {
  int16_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const LayoutRect&) const = default;
};

// The emulation thread hit-tests destination rectangles while the layout editor moves them on the UI
// thread: each rectangle goes across as one atomic 64-bit value, never half old and half new.
LayoutRect loadRect(const LayoutRect& rect);
void storeRect(LayoutRect& rect, LayoutRect value);

struct LayoutPoint {
  int x = 0, y = 0;
};

struct ControlsLayoutState {
  std::string srcFile;
  LayoutRect srcRect;
  bool operator==(const ControlsLayoutState&) const = default;
};

struct ControlsLayoutItem {
  std::map<std::string, ControlsLayoutState> states;  // by name; "default" is the fallback
  LayoutRect dstRect;
  LayoutRect maxRect;
  bool locked = false;
  std::string name;
  bool operator==(const ControlsLayoutItem&) const = default;
  // The named state, else "default", else null.
  const ControlsLayoutState* stateOrDefault(const std::string& state) const;
};

class ControlsLayout {
 public:
  using ItemMap = std::map<std::string, ControlsLayoutItem>;
  // Layout files are small; anything larger is refused unread.
  static constexpr size_t kMaxFileSize = 1 << 20;

  ControlsLayout() = default;
  // Copies take the items; the reader state and the textures are not copied (a copy loads its own).
  ControlsLayout(const ControlsLayout& other) : items_(other.items_) {}
  ControlsLayout& operator=(const ControlsLayout& other);
  // Textures still held are left to the process end: GL objects are only released on the UI thread,
  // through unloadTextures.
  ~ControlsLayout() = default;

  // Reads the file from Documents (inDocuments) or the bundle and adds its items to this
  // layout: items already present stay, an item named again is reset before it is filled.
  // False when the file cannot be read or is not a well-formed layout document.
  bool load(const std::string& fileName, bool inDocuments);
  bool loadFromPath(const std::string& path);
  // The same over `length` bytes of text (no terminating zero needed).
  bool loadFromBuffer(const char* text, size_t length);

  // Writes the layout file format into Documents, atomically. False with a reason on failure;
  // the previous file is then untouched.
  bool save(const std::string& fileName, std::string* error = nullptr) const;
  bool saveToPath(const std::string& path, std::string* error = nullptr) const;
  // The file's exact text.
  std::string serialize() const;

  // Scales every item from a fw x fh screen to tw x th, keeping items square and anchored to
  // their nearer edges, with factor f on sizes and edge distances; maxRect becomes the result.
  void rescale(int fw, int fh, int tw, int th, float f);

  bool itemContainsPoint(const std::string& name, LayoutPoint point) const;
  // The first item in name order whose dstRect holds the point (edges included).
  bool findItemAtPoint(LayoutPoint point, const ControlsLayoutItem** item) const;
  // The same, skipping the `count` names in `names`.
  bool findItemAtPointExcept(LayoutPoint point, const ControlsLayoutItem** item, const std::string* names,
                             int count) const;
  // The first other item whose rectangle overlaps `rect` (touching edges overlap; tests that
  // involve "dpad" grow a rectangle by the stick's reach, from StickGeometry's maximum
  // radius). No result when that first item is
  // locked, or is "dpad" while allowDpad is false, or when movedName is not an item.
  bool findOverlappingItem(const std::string& movedName, LayoutRect rect, const ControlsLayoutItem** item,
                           bool allowDpad) const;

  // getItemRect, itemContainsPoint and setItemRect may run on two threads at once (one atomic value each);
  // anything that adds, removes or copies items needs the owner's lock.
  LayoutRect getItemRect(const std::string& name) const;     // zero when missing
  LayoutRect getItemMaxRect(const std::string& name) const;  // zero when missing
  void setItemRect(const std::string& name, LayoutRect rect);
  const ItemMap& getItems() const { return items_; }
  ItemMap& getItems() { return items_; }
  const std::map<std::string, ControlsLayoutState>* getItemStates(const std::string& name) const;

  // ---- State images (UI thread, GL context current) ------------------------------------------
  // Each layout holds its own reference to the texture of every image it uses; layouts that use the
  // same image share one texture, which goes when the last of them lets it go.
  // Makes the textures when not loaded yet (the drawing does it on first use). Defined with the game
  // screen, which has the GL side; a missing image gives an empty texture.
  void loadTextures();
  // Lets this layout's textures go; the next draw makes them again.
  void unloadTextures();
  bool areTexturesLoaded() const { return texturesLoaded_; }
  // Draws the item in the state (else "default") with the state's source rectangle of its image into
  // the item's rectangle (y from the top of the screen). Nothing when the item is missing.
  void drawItemState(const std::string& itemName, const std::string& stateName);
  // The texture this layout holds for an image file, or null (for tests).
  sg2d::SGObject* textureForFile(const std::string& srcFile) const;
  // Textures alive in the process-wide image cache (for tests).
  static size_t sharedTextureCount();

 private:
  // Image file -> texture, holding no reference of its own (UI thread).
  static std::map<std::string, sg2d::SGObject*>& sharedTextures();
  void onBegin(XMLParserBeginEvent event);
  void onCData(XMLParserValueEvent event);
  void onClose(XMLParserCloseEvent event);

  ItemMap items_;
  // Reader state, valid during a parse only.
  ControlsLayoutItem* currentItem_ = nullptr;
  ControlsLayoutState* currentState_ = nullptr;
  bool inSrcFile_ = false;
  // One reference per image file this layout uses.
  std::map<std::string, sg2d::SGObject*> textures_;
  bool texturesLoaded_ = false;
};

// Default-layout set-up for a screen of `longSide` x `shortSide` pixels: "layout_WxH.xml" from
// the bundle (landscape: long x short, else short x long), else the orientation's 1024 x 768 or
// 768 x 1024 layout rescaled with f = k x shortSide / 768 (k = 0.67 for application id 16,
// else 0.75). False when neither loads.
bool loadDefaultLayout(ControlsLayout& layout, int longSide, int shortSide, bool landscape, int appId);
// The custom layout from "layout_custom.xml" in Documents; when that does not load, a copy of
// the default layout. True when the file was loaded. The file goes through the file keeper: one
// that is there but cannot be read is left as it is for the run; one that is not a layout is kept
// beside itself as .corrupt and emptied. The keeper says why, once.
bool loadCustomLayout(ControlsLayout& custom, const ControlsLayout& defaultLayout);
// Writes the custom layout to "layout_custom.xml" in Documents, durably, after reading the file
// again: one that cannot be read by then is not replaced, one that is not a layout is kept aside
// first. False with the reason when the file is left as it is or the write fails (the previous
// file is then untouched).
bool saveCustomLayout(const ControlsLayout& custom, std::string* error = nullptr);

constexpr const char* kCustomLayoutFile = "layout_custom.xml";
