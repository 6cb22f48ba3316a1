/*
 * Reads and writes touch-control layouts. loadFromBuffer drives an XML parser whose begin, CDATA
 * and close callbacks fill items_ through the reader pointers currentItem_ and currentState_.
 * serialize writes the same element structure back, and save writes it atomically to disk.
 * Destination rectangles cross threads as single 64-bit atomic values through loadRect and
 * storeRect, which the hit and overlap tests use. Per-layout texture references sit beside a
 * process-wide cache that holds no references of its own. The custom layout file goes through a
 * file keeper that uses a trial parse to decide whether its text is a layout.
 */
#include "ControlsLayout.h"

#include <atomic>

#include <climits>
#include <cmath>
#include <cstdio>

#include "SGFileKeeper.h"
#include "SGObject.h"
#include "app_paths.h"
#include "host_files.h"
#include "stick_geometry.h"

namespace {

// atoi's reading (leading blanks, a sign, then digits up to the first other character; no
// digits read as 0), but a value outside 16 bits is refused instead of wrapping.
bool parseInt16(const std::string& text, int16_t& out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping at 32768 lets -32768 through, and it keeps an arbitrarily long run of digits from
    // overflowing long; 32768 itself is then refused below unless it was negative.
    if (value > 32768) return false;
  }
  if (negative) value = -value;
  if (value < INT16_MIN || value > INT16_MAX) return false;
  out = static_cast<int16_t>(value);
  return true;
}

// Each attribute present and valid replaces its field; a negative size is refused.
void readRect(const std::map<std::string, std::string>& attributes, LayoutRect& rect) {
  // A missing or unparsable attribute leaves the field as it was, so a partial srcRect only
  // overrides the coordinates it names.
  auto field = [&](const char* name, int16_t& target, bool isSize) {
    auto it = attributes.find(name);
    int16_t v;
    if (it == attributes.end() || !parseInt16(it->second, v)) return;
    if (isSize && v < 0) return;
    target = v;
  };
  field("x", rect.x, false);
  field("y", rect.y, false);
  field("w", rect.w, true);
  field("h", rect.h, true);
}

// Tab, newline and carriage return are written as character references because an XML reader
// normalises them to spaces inside attribute values.
std::string escapeAttribute(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
  return out;
}

// A CDATA section cannot hold "]]>": split it across two sections.
std::string cdata(const std::string& s) {
  std::string out = "<![CDATA[";
  size_t start = 0;
  // Each "]]>" is cut after its "]]", so for "a]]>b" the output is
  // "<![CDATA[a]]]]><![CDATA[>b]]>"; the reader's CDATA events then give "a]]" and ">b", which
  // onCData joins back together.
  for (size_t at; (at = s.find("]]>", start)) != std::string::npos; start = at + 2) {
    out.append(s, start, at + 2 - start);
    out += "]]><![CDATA[";
  }
  out.append(s, start, std::string::npos);
  return out + "]]>";
}

std::string rectAttributes(const LayoutRect& r) {
  char buf[96];
  // 96 bytes hold the literal text plus four 16-bit values of at most six characters each, so the
  // output is never cut.
  std::snprintf(buf, sizeof buf, " x=\"%d\" y=\"%d\" w=\"%d\" h=\"%d\" />", r.x, r.y, r.w, r.h);
  return buf;
}

bool contains(const LayoutRect& r, LayoutPoint p) {
  // Both edges count, so a 10-wide rectangle at x = 0 holds the points x = 0 through x = 10.
  return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

struct RectF {
  double x, y, w, h;
};

// Grows the rectangle by g on every side; g = 0 just converts it to doubles.
RectF grown(const LayoutRect& r, double g) { return {r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g}; }

// Touching edges overlap.
bool overlaps(const RectF& r, const RectF& t) {
  return r.x + r.w >= t.x && r.y + r.h >= t.y && t.y + t.h >= r.y && t.x + t.w >= r.x;
}

// Saturates instead of wrapping, so a rescale to a very large screen pins coordinates at the
// 16-bit limits.
int16_t clamp16(long v) { return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }

}  // namespace

const ControlsLayoutState* ControlsLayoutItem::stateOrDefault(const std::string& state) const {
  auto it = states.find(state);
  // An unknown state name falls back to "default"; null only when neither exists.
  if (it == states.end()) it = states.find("default");
  return it == states.end() ? nullptr : &it->second;
}

ControlsLayout& ControlsLayout::operator=(const ControlsLayout& other) {
  if (this != &other) {
    // Textures are released first because they belong to the old items' images. The reader
    // pointers are reset because they point into the map that is about to be replaced.
    unloadTextures();
    items_ = other.items_;
    currentItem_ = nullptr;
    currentState_ = nullptr;
    inSrcFile_ = false;
  }
  return *this;
}

bool ControlsLayout::load(const std::string& fileName, bool inDocuments) {
  return loadFromPath(inDocuments ? documentsFilePath(fileName) : bundleFilePath(fileName));
}

bool ControlsLayout::loadFromPath(const std::string& path) {
  std::vector<uint8_t> data;
  // A file larger than kMaxFileSize, or one that cannot be read, is refused before any parsing.
  if (host::readWholeFile(path, kMaxFileSize, data) != host::ReadStatus::kOk) return false;
  return loadFromBuffer(reinterpret_cast<const char*>(data.data()), data.size());
}

bool ControlsLayout::loadFromBuffer(const char* text, size_t length) {
  XMLParser parser;
  parser.bindBegin(this, &ControlsLayout::onBegin);
  parser.bindCData(this, &ControlsLayout::onCData);
  parser.bindClose(this, &ControlsLayout::onClose);
  // Clears reader state that an earlier parse may have left, so stray CDATA or a state cannot
  // attach to an item from a previous document.
  currentItem_ = nullptr;
  currentState_ = nullptr;
  inSrcFile_ = false;
  const bool ok = parser.parse(text, length);
  currentItem_ = nullptr;
  currentState_ = nullptr;
  inSrcFile_ = false;
  // The states may name other images now: the next draw makes the textures again.
  unloadTextures();
  return ok;
}

std::map<std::string, sg2d::SGObject*>& ControlsLayout::sharedTextures() {
  static std::map<std::string, sg2d::SGObject*> cache;
  return cache;
}

void ControlsLayout::unloadTextures() {
  auto& cache = sharedTextures();
  for (auto& [file, texture] : textures_) {
    // The cache holds no reference of its own: the entry goes with the last layout's.
    if (texture->retainCount() == 1) {
      auto it = cache.find(file);
      // The identity check leaves alone a different texture that is now cached under the same file
      // name.
      if (it != cache.end() && it->second == texture) cache.erase(it);
    }
    texture->release();
  }
  textures_.clear();
  texturesLoaded_ = false;
}

sg2d::SGObject* ControlsLayout::textureForFile(const std::string& srcFile) const {
  auto it = textures_.find(srcFile);
  return it == textures_.end() ? nullptr : it->second;
}

size_t ControlsLayout::sharedTextureCount() { return sharedTextures().size(); }

void ControlsLayout::onBegin(XMLParserBeginEvent event) {
  const auto& a = event.attributes;
  const std::string& element = event.name;
  // A file name is the CDATA directly inside <srcFile>.
  if (element != "srcFile") inSrcFile_ = false;
  if (element == "item") {
    auto name = a.find("name");
    if (name == a.end()) return;
    // The reset frees the item's states: nothing may point into them afterwards.
    currentState_ = nullptr;
    // operator[] creates the item or reuses an existing one. std::map nodes do not move when later
    // items are inserted, so currentItem_ stays valid for the rest of the parse.
    ControlsLayoutItem& item = items_[name->second];
    item = ControlsLayoutItem{};
    item.name = name->second;
    auto locked = a.find("locked");
    if (locked != a.end()) item.locked = locked->second == "yes";
    currentItem_ = &item;
  } else if (element == "state") {
    auto name = a.find("name");
    if (name == a.end() || !currentItem_) return;
    // Naming a state again within one item resets it, the same way items are reset.
    ControlsLayoutState& state = currentItem_->states[name->second];
    state = ControlsLayoutState{};
    currentState_ = &state;
  } else if (element == "srcFile") {
    // A srcFile outside any state is ignored, and its CDATA is dropped.
    if (currentState_) {
      currentState_->srcFile.clear();
      inSrcFile_ = true;
    }
  } else if (element == "srcRect") {
    if (currentItem_ && currentState_) readRect(a, currentState_->srcRect);
  } else if (element == "dstRect") {
    // dstRect and maxRect go to the current item, whichever state is open, so they may appear
    // before or after the states.
    if (currentItem_) readRect(a, currentItem_->dstRect);
  } else if (element == "maxRect") {
    if (currentItem_) readRect(a, currentItem_->maxRect);
  }
}

void ControlsLayout::onCData(XMLParserValueEvent event) {
  // A name holding "]]>" is written as consecutive sections: they join up again here.
  if (inSrcFile_ && currentState_) currentState_->srcFile += event.text;
}

void ControlsLayout::onClose(XMLParserCloseEvent event) {
  if (event.name == "srcFile") {
    inSrcFile_ = false;
  } else if (event.name == "state") {
    currentState_ = nullptr;
    inSrcFile_ = false;
  } else if (event.name == "item") {
    currentItem_ = nullptr;
    currentState_ = nullptr;
    inSrcFile_ = false;
  }
}

// Items and states come out in name order because both are std::map. locked is written as "yes" or
// "no", and onBegin treats any value other than "yes" as unlocked.
std::string ControlsLayout::serialize() const {
  std::string out = "<layout>\n";
  for (const auto& [name, item] : items_) {
    out += "\t<item name=\"" + escapeAttribute(name) + "\" locked=\"" + (item.locked ? "yes" : "no") + "\">\n";
    for (const auto& [stateName, state] : item.states) {
      out += "\t\t<state name=\"" + escapeAttribute(stateName) + "\">\n";
      out += "\t\t\t<srcFile>" + cdata(state.srcFile) + "</srcFile>\n";
      out += "\t\t\t<srcRect" + rectAttributes(state.srcRect) + "\n";
      out += "\t\t</state>\n";
    }
    out += "\t\t<dstRect" + rectAttributes(item.dstRect) + "\n";
    out += "\t\t<maxRect" + rectAttributes(item.maxRect) + "\n";
    out += "\t</item>\n";
  }
  out += "</layout>\n";
  return out;
}

bool ControlsLayout::save(const std::string& fileName, std::string* error) const {
  return saveToPath(documentsFilePath(fileName), error);
}

bool ControlsLayout::saveToPath(const std::string& path, std::string* error) const {
  const std::string text = serialize();
  return host::writeFileAtomic(path, text.data(), text.size(), error);
}

// Example: fw = 1024, fh = 768, tw = 2048, th = 1536, f = 0.5, with r = {900, 600, 100, 100}.
// Scaling gives {1800, 1200, 200, 200}. Both coordinates lie past the middle, so x = 2048 - 248 *
// 0.5 = 1924, y = 1536 - 336 * 0.5 = 1368 and size = 100. A rectangle of 120 x 80 would first be
// averaged to 100 x 100.
void ControlsLayout::rescale(int fw, int fh, int tw, int th, float f) {
  if (fw <= 0 || fh <= 0) return;
  for (auto& [name, item] : items_) {
    LayoutRect& r = item.dstRect;
    long x = static_cast<long>(r.x) * tw / fw, y = static_cast<long>(r.y) * th / fh;
    long w = static_cast<long>(r.w) * tw / fw, h = static_cast<long>(r.h) * th / fh;
    if (w != h) w = h = (w + h) / 2;
    x = x > tw / 2 ? tw - static_cast<long>((tw - x) * f) : static_cast<long>(x * f);
    y = y > th / 2 ? th - static_cast<long>((th - y) * f) : static_cast<long>(y * f);
    const long size = static_cast<long>(w * f);
    // These steps keep a 4-point gap from each screen edge. The right and bottom adjustments run
    // last, so they override the left and top ones when an item does not fit.
    if (x <= 3) x = 4;
    if (y <= 3) y = 4;
    if (x + size > tw - 4) x = tw - size - 4;
    if (y + size > th - 4) y = th - size - 4;
    r = LayoutRect{clamp16(x), clamp16(y), clamp16(size), clamp16(size)};
    item.maxRect = r;
  }
}

bool ControlsLayout::itemContainsPoint(const std::string& name, LayoutPoint point) const {
  auto it = items_.find(name);
  return it != items_.end() && contains(loadRect(it->second.dstRect), point);
}

bool ControlsLayout::findItemAtPoint(LayoutPoint point, const ControlsLayoutItem** item) const {
  return findItemAtPointExcept(point, item, nullptr, 0);
}

bool ControlsLayout::findItemAtPointExcept(LayoutPoint point, const ControlsLayoutItem** item,
                                           const std::string* names, int count) const {
  for (const auto& [name, candidate] : items_) {
    bool skipped = false;
    // Each candidate is compared against every skipped name; with count = 0 nothing is skipped.
    for (int i = 0; i < count && !skipped; ++i) skipped = names[i] == name;
    if (skipped || !contains(loadRect(candidate.dstRect), point)) continue;
    if (item) *item = &candidate;
    return true;
  }
  return false;
}

bool ControlsLayout::findOverlappingItem(const std::string& movedName, LayoutRect rect,
                                         const ControlsLayoutItem** item, bool allowDpad) const {
  if (!items_.count(movedName)) return false;
  // With the default maximum radius of 1.5, reach is 4, so a dpad 160 points wide is grown by 40
  // points on each side.
  const double reach = 2.0 * StickGeometry::getInstance().getMaxRadius() + 1.0;
  const RectF plain{static_cast<double>(rect.x), static_cast<double>(rect.y), static_cast<double>(rect.w),
                    static_cast<double>(rect.h)};
  for (const auto& [name, tested] : items_) {
    if (name == movedName) continue;
    bool hit;
    if (name == "dpad") {
      hit = overlaps(plain, grown(tested.dstRect, tested.dstRect.w / reach));
    } else if (movedName == "dpad") {
      hit = overlaps(grown(rect, tested.dstRect.w / reach), grown(tested.dstRect, 0));
    } else {
      hit = overlaps(plain, grown(tested.dstRect, 0));
    }
    if (!hit) continue;
    // The search stops at the first overlapping item in name order, so a locked or disallowed item
    // there blocks the result even if a later item also overlaps.
    if (tested.locked || (name == "dpad" && !allowDpad)) return false;
    if (item) *item = &tested;
    return true;
  }
  return false;
}

LayoutRect ControlsLayout::getItemRect(const std::string& name) const {
  auto it = items_.find(name);
  return it == items_.end() ? LayoutRect{} : loadRect(it->second.dstRect);
}

LayoutRect ControlsLayout::getItemMaxRect(const std::string& name) const {
  auto it = items_.find(name);
  return it == items_.end() ? LayoutRect{} : it->second.maxRect;
}

void ControlsLayout::setItemRect(const std::string& name, LayoutRect rect) {
  auto it = items_.find(name);
  // An unknown name changes nothing.
  if (it != items_.end()) storeRect(it->second.dstRect, rect);
}

LayoutRect loadRect(const LayoutRect& rect) {
  // std::atomic_ref needs a non-const object, so the const is cast away; a load never writes to
  // it.
  return std::atomic_ref<LayoutRect>(const_cast<LayoutRect&>(rect)).load(std::memory_order_acquire);
}

void storeRect(LayoutRect& rect, LayoutRect value) {
  std::atomic_ref<LayoutRect>(rect).store(value, std::memory_order_release);
}

// The build stops if the target cannot move eight bytes lock-free, so loadRect and storeRect are
// always single hardware operations.
static_assert(std::atomic_ref<LayoutRect>::is_always_lock_free, "a rectangle must move as one value");

const std::map<std::string, ControlsLayoutState>* ControlsLayout::getItemStates(const std::string& name) const {
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : &it->second.states;
}

// Example: 2048 x 1536 in landscape tries "layout_2048x1536.xml" first. If that is missing, it
// loads "layout_1024x768.xml" and rescales it with f = 0.75 * 1536 / 768 = 1.5.
bool loadDefaultLayout(ControlsLayout& layout, int longSide, int shortSide, bool landscape, int appId) {
  const int c = landscape ? longSide : shortSide, d = landscape ? shortSide : longSide;
  char name[64];
  std::snprintf(name, sizeof name, "layout_%ix%i.xml", c, d);
  if (layout.load(name, false)) return true;
  const int fw = landscape ? 1024 : 768, fh = landscape ? 768 : 1024;
  std::snprintf(name, sizeof name, "layout_%ix%i.xml", fw, fh);
  if (!layout.load(name, false)) return false;
  const float k = appId == 16 ? 0.67f : 0.75f;
  layout.rescale(fw, fh, c, d, k * (static_cast<float>(shortSide) / 768.0f));
  return true;
}

namespace {

using LayoutFile = sg2d::SGKeptFile<std::string>;

// A throwaway layout is parsed only to judge whether the text is a well-formed layout document.
bool isLayout(const std::string& text) {
  ControlsLayout layout;
  return layout.loadFromBuffer(text.data(), text.size());
}

// Text that is not a layout counts as no file at all: it is kept aside, and the default layout is used.
LayoutFile& customLayoutFile() {
  return sg2d::sgKeptTextFile(documentsFilePath(kCustomLayoutFile),
                              sg2d::SGFileKind{"the touch layout", ControlsLayout::kMaxFileSize, false}, isLayout,
                              "it is not a layout, so the default layout is used");
}

}  // namespace

bool loadCustomLayout(ControlsLayout& custom, const ControlsLayout& defaultLayout) {
  LayoutFile& file = customLayoutFile();
  // Takes in a file saved since the last load (by hand, or by another copy of the program).
  file.refresh();
  // with hands the kept text to the lambda, whose copy is what gets parsed after the call returns.
  const std::string text = file.with([](const std::string& t) { return t; });
  // Empty text, or text that fails to parse, falls through to the default layout.
  if (!text.empty() && custom.loadFromBuffer(text.data(), text.size())) return true;
  // Goes through operator=, which releases custom's textures and takes the default's items.
  custom = defaultLayout;
  return false;
}

bool saveCustomLayout(const ControlsLayout& custom, std::string* error) {
  // The text is serialized once, when the lambda is made. The lambda returns false when the file
  // already holds exactly that text; otherwise it replaces the text and returns true.
  return customLayoutFile().saveNow(
      "the custom layout",
      [text = custom.serialize()](std::string& file) {
        if (file == text) return false;
        file = text;
        return true;
      },
      error);
}
