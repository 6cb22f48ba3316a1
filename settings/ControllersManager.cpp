/*
 * Handles controller selection and the loading of key mappings. ControllersManager answers every
 * selection call by falling back to the default controller (kind 1, not external).
 * ControllersLoader is a process-wide singleton that reads a mapping XML, first from the bundle
 * and then from the documents folder. It walks the file with parser callbacks into mapping_, keyed
 * by a device keycode's decimal text and holding the game keycode text; translate and
 * nextUnusedSource read that map, and usedCodes_ records the codes handed out. writeCustomGameFile
 * saves a custom mapping and switches the stored setting, so loadGameKeycodes reads that file
 * instead of the per-device one.
 */
#include "ControllersManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <set>

#include "SGAtomicFile.h"
#include "SGFileKeeper.h"
#include "SGFileUtils.h"
#include "SGUserDefault.h"
#include "XMLParser.h"
#include "app_paths.h"
#include "sgLog.h"
#include "settings_keys.h"

// ---- ControllersManager ----

void ControllersManager::useDefaultController() {
  // Kind 1 is the same controller number that selectDefaultController stores.
  kind_ = 1;
  external_ = false;
}

void ControllersManager::reset() { useDefaultController(); }
void ControllersManager::resetKind() { useDefaultController(); }
// The arguments are ignored; every selection call lands on the default controller.
void ControllersManager::setController(int, bool) { useDefaultController(); }
void ControllersManager::setControllerWithVariant(int, bool, int) { useDefaultController(); }
void ControllersManager::setExternalController(bool) { useDefaultController(); }

// ---- ControllersLoader ----

namespace {

struct Device {
  const char* menus;
  const char* game;
};

constexpr Device kDevices[ControllersLoader::kDeviceCount] = {
    {"controller_google_menus.xml", "controller_google_game.xml"},
    {"controller_xperia_menus.xml", "controller_xperia_game.xml"},
    {"controller_moga_menus.xml", "controller_moga_game.xml"},
    {"controller_google_menus.xml", "controller_google_game.xml"},
    {"controller_samsung_menus.xml", "controller_samsung_game.xml"},
    {"controller_mojo_menus.xml", "controller_mojo_game.xml"},
    {"controller_ios_menus.xml", "controller_ios_game.xml"},
    {"controller_gamestick_menus.xml", "controller_gamestick_game.xml"},
    {"controller_ouya_menus.xml", "controller_ouya_game.xml"},
    {"controller_google_menus.xml", "controller_google_game.xml"},
    {"controller_ASB_menus.xml", "controller_ASB_game.xml"},
    {"controller_ANDROID_TV_menus.xml", "controller_ANDROID_TV_game.xml"},
    {"controller_forge_menus.xml", "controller_forge_game.xml"},
};

// Indexes run from 1 to kDeviceCount. Any other value, such as 0 or kDeviceCount + 1, falls back
// to the first entry.
const Device& device(int index) {
  return (index >= 1 && index <= ControllersLoader::kDeviceCount) ? kDevices[index - 1] : kDevices[0];
}

// Fixed pairs every custom file starts with: back stays back, start and select keep working.
constexpr std::pair<int, int> kCustomFixedPairs[] = {{4, 4}, {108, 4}, {109, 108}};

sg2d::SGUserDefault* store() { return sg2d::SGUserDefault::sharedUserDefault(); }

// The whole file, or empty when it is missing, empty or too large.
std::string readFile(const std::string& path) {
  unsigned long size = 0;
  sg2d::SGFreeBuffer data(sg2d::SGFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size));
  // An empty result makes load try the documents folder next, and then give up.
  if (!data || size == 0 || size > ControllersLoader::kMaxFileSize) return {};
  return std::string(reinterpret_cast<const char*>(data.get()), size);
}

// Serves as the check documentsFile applies before accepting a file's text.
bool parses(const std::string& text) {
  XMLParser parser;
  return parser.parse(text.data(), text.size());
}

using MappingFile = sg2d::SGKeptFile<std::string>;

// A file that does not parse maps nothing: it is kept aside and counts as no file at all.
MappingFile& documentsFile(const std::string& path) {
  return sg2d::sgKeptTextFile(path, sg2d::SGFileKind{"the controller mapping", ControllersLoader::kMaxFileSize, false},
                              parses, "it does not parse as a mapping, so it maps nothing");
}

// A mapping of the player's own that is there but cannot be read maps nothing; the player is told why once.
void sayUnreadable(const std::string& path, std::string why) {
  // The static set makes the message appear once per path per process, across threads. The mutex
  // guards only the set, and logging happens outside the lock.
  static std::mutex mutex;
  static std::set<std::string> said;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!said.insert(path).second) return;
  }
  const size_t at = why.find(path);
  // The line already starts with the path, so its first occurrence in the reason becomes "it". For
  // example, path "m.xml" with reason "cannot open m.xml" logs "m.xml: cannot open it; it maps
  // nothing".
  if (at != std::string::npos) why.replace(at, path.size(), "it");
  sg2d::sgLog("%s: %s; it maps nothing", path.c_str(), why.c_str());
}

}  // namespace

std::string ControllersLoader::readDocumentsFile(const std::string& fileName) {
  const std::string path = documentsFilePath(fileName);
  // Only the custom file is this program's to keep (and mend); any other is the player's, read as it is.
  if (fileName != kCustomGameFile) {
    std::string text, why;
    switch (sg2d::sgReadWholeFile(path, text, kMaxFileSize, &why)) {
      case sg2d::SGReadResult::Read: return text;
      case sg2d::SGReadResult::Missing: return {};
      case sg2d::SGReadResult::TooLarge:
      case sg2d::SGReadResult::Unreadable: sayUnreadable(path, why); return {};
    }
    // Any result outside the listed cases counts as no file.
    return {};
  }
  MappingFile& file = documentsFile(path);
  // Takes in a file saved since the last load (by hand, or by another copy of the program).
  file.refresh();
  // Hands back a copy of the kept text.
  return file.with([](const std::string& text) { return text; });
}

ControllersLoader& ControllersLoader::getInstance() {
  // Function-local static, so it is built once, on first use, with thread-safe initialisation.
  static ControllersLoader instance;
  return instance;
}

const char* ControllersLoader::menuFileName(int index) { return device(index).menus; }
const char* ControllersLoader::gameFileName(int index) { return device(index).game; }

int ControllersLoader::toCode(const std::string& text) {
  size_t k = 0;
  while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
  if (k < text.size() && text[k] == '+') ++k;
  int value = 0;
  const char* first = text.data() + k;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value, 10);
  if (ec != std::errc() || end == first) return 0;
  return value;
}

std::string ControllersLoader::formatMappingFile(const std::vector<std::pair<int, int>>& pairs) {
  // {{4,4}} formats as "<keycodes>", then a tab, "<keycode value="4">4</keycode>" and
  // "</keycodes>", each on its own line.
  std::string out = "<keycodes>\n";
  for (const auto& [deviceCode, gameCode] : pairs) {
    out += "\t<keycode value=\"" + std::to_string(deviceCode) + "\">" + std::to_string(gameCode) + "</keycode>\n";
  }
  out += "</keycodes>\n";
  return out;
}

int ControllersLoader::load(const std::string& fileName) {
  // State is cleared first, so an empty name, a missing file or a parse failure leaves an empty
  // mapping, and translate then passes codes through unchanged.
  elementCount_ = 0;
  valueIndex_ = 0;
  mapping_.clear();
  attributeValues_.clear();
  currentElement_.clear();
  open_.clear();
  if (fileName.empty()) return 0;
  std::string data = readFile(bundleFilePath(fileName));
  if (data.empty()) data = readDocumentsFile(fileName);
  if (data.empty()) return 0;
  XMLParser parser;
  // The parser calls back into this loader during parse, so mapping_, attributeValues_ and open_
  // fill as elements are walked.
  parser.bindBegin(this, &ControllersLoader::onBeginElement);
  parser.bindValue(this, &ControllersLoader::onValue);
  parser.bindClose(this, &ControllersLoader::onEndElement);
  const bool ok = parser.parse(data.data(), data.size());
  // On failure, elements left open by an unbalanced file would otherwise stay on the stack.
  open_.clear();
  if (!ok) {
    // A file that does not parse maps nothing, even where the walk got part-way.
    mapping_.clear();
    return 0;
  }
  return 1;
}

void ControllersLoader::onBeginElement(XMLParserBeginEvent event) {
  currentElement_ = event.name;
  // Every begin pushes exactly one entry, -1 for elements that do not pair, so the pops in
  // onEndElement follow the nesting. A pairing entry is the index of its value in
  // attributeValues_.
  int paired = -1;
  const auto value = event.attributes.find("value");
  if (event.name == "keycode" && value != event.attributes.end()) {
    paired = static_cast<int>(attributeValues_.size());
    attributeValues_.push_back(value->second);
    ++elementCount_;
  }
  open_.push_back(paired);
}

// Only text standing directly in a "keycode" element with a "value" pairs; any other text (in the
// root, in an element without a value, or nested deeper) is ignored.
void ControllersLoader::onValue(XMLParserValueEvent event) {
  if (open_.empty() || open_.back() < 0) return;
  // A later text event for the same value overwrites the earlier one, so duplicate keycode values
  // keep the last text.
  mapping_[attributeValues_[static_cast<size_t>(open_.back())]] = event.text;
  ++valueIndex_;
}

void ControllersLoader::onEndElement(XMLParserCloseEvent) {
  // The guard keeps a stray close from popping an empty stack.
  if (!open_.empty()) open_.pop_back();
}

int ControllersLoader::loadMenuKeycodes(int index) { return load(menuFileName(index)); }

int ControllersLoader::loadGameKeycodes(int index) {
  // The custom-file setting overrides the device index.
  if (store()->getBoolForKey(settings::kUseCustomXML.name, false)) return load(kCustomGameFile);
  return load(gameFileName(index));
}

int ControllersLoader::translate(int code) const {
  // The key is the decimal text of the code. An unmapped code passes through unchanged, and a
  // mapped but unreadable game text gives 0. With "96" mapped to "4", translate(96) is 4 and
  // translate(5) is 5.
  const auto it = mapping_.find(std::to_string(code));
  return it == mapping_.end() ? code : toCode(it->second);
}

int ControllersLoader::nextUnusedSource(int gameCode) {
  // Every candidate used already: the last one stands.
  int result = 0;
  // Walks mapping_ in its iteration order, looking for device codes mapped to gameCode that are
  // not yet in usedCodes_. With 96 and 97 both mapped to 4 and iterated in that order, successive
  // calls give 96, then 97, then 97 again. With no match the result is 0, and that 0 is recorded
  // too.
  for (const auto& [deviceText, gameText] : mapping_) {
    if (toCode(gameText) != gameCode) continue;
    result = toCode(deviceText);
    if (std::find(usedCodes_.begin(), usedCodes_.end(), result) == usedCodes_.end()) break;
  }
  usedCodes_.push_back(result);
  return result;
}

bool ControllersLoader::writeCustomGameFile(const std::string& fileName, const std::vector<KeyBindingRecord>& records,
                                            std::string* error) {
  // The fixed pairs come first, followed by one pair per record, device code then game code.
  std::vector<std::pair<int, int>> pairs(std::begin(kCustomFixedPairs), std::end(kCustomFixedPairs));
  for (const KeyBindingRecord& record : records) pairs.emplace_back(record.getDeviceKeycode(), record.getEmulatorKeycode());
  // Replaces the file text and reports whether the text changed.
  auto replace = [text = formatMappingFile(pairs)](std::string& file) {
    if (file == text) return false;
    file = text;
    return true;
  };
  const bool written = documentsFile(documentsFilePath(fileName)).saveNow("the custom mapping", replace, error);
  if (!written) return false;
  // The setting is switched and usedCodes_ cleared only after a successful save, so a failed save
  // keeps the previous mapping choice.
  store()->setBoolForKey(settings::kUseCustomXML.name, true);
  usedCodes_.clear();
  return true;
}

void ControllersLoader::selectDefaultController() {
  // Stores controller 1 and sets the manager, which falls back to its default in any case.
  store()->setIntegerForKey(settings::kCurrentController.name, 1);
  ControllersManager::getInstance()->setController(1, true);
  usedCodes_.clear();
}

int ControllersLoader::getCurrentController() const {
  // Answers 1 when no controller was ever stored.
  return store()->getIntegerForKey(settings::kCurrentController.name, 1);
}
