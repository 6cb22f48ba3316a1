// The external controller in use, and the translation of its buttons through a mapping file
// (device code -> game code) before they reach the keyboard dispatcher.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SGObject.h"
#include "Singleton.h"

struct XMLParserBeginEvent;
struct XMLParserValueEvent;
struct XMLParserCloseEvent;

// This build always runs with controller kind 1 and no external controller.
class ControllersManager : public sg2d::SGObject, public Singleton<ControllersManager> {
 public:
  ~ControllersManager() override = default;

  void reset();
  void resetKind();
  void setController(int kind, bool external);
  void setControllerWithVariant(int kind, bool external, int variant);
  void setExternalController(bool external);
  int getControllerKind() const { return kind_; }
  bool hasExternalController() const { return external_; }
  void setProModel(bool pro) { proModel_ = pro; }
  bool isProModel() const { return proModel_; }

 private:
  friend class Singleton<ControllersManager>;
  ControllersManager() = default;
  void useDefaultController();

  int kind_ = 0;
  bool external_ = false;
  bool proModel_ = false;
};

// One remappable action of the remapping screen.
class KeyBindingRecord {
 public:
  KeyBindingRecord(std::string name, int emulatorKeycode) : name_(std::move(name)), emulatorKeycode_(emulatorKeycode) {}
  ~KeyBindingRecord() {}

  void setName(const std::string& name) { name_ = name; }
  const std::string& getName() const { return name_; }
  void setEmulatorKeycode(int code) { emulatorKeycode_ = code; }
  int getEmulatorKeycode() const { return emulatorKeycode_; }
  void setDeviceKeycode(int code) { deviceKeycode_ = code; }
  int getDeviceKeycode() const { return deviceKeycode_; }

 private:
  std::string name_;
  int emulatorKeycode_;
  int deviceKeycode_ = -1;
};

class ControllersLoader {
 public:
  static constexpr int kDeviceCount = 13;
  static constexpr const char* kCustomGameFile = "controller_custom_game.xml";
  // Mapping files are a few hundred bytes; anything larger than this is refused unread.
  static constexpr unsigned long kMaxFileSize = 1 << 20;

  static ControllersLoader& getInstance();

  // Reads the file from the bundle, else from Documents. Nonzero when it was found and parsed;
  // otherwise the mapping is empty and every code passes unchanged. A Documents file goes through
  // the file keeper: one that is there but cannot be read is left as it is for the run, one that
  // does not parse is kept beside itself as .corrupt and emptied; the keeper says why, once.
  int load(const std::string& fileName);
  int loadMenuKeycodes(int device);
  int loadGameKeycodes(int device);
  // The mapped game code (0 when the mapped text is not a 32-bit number); unmapped codes pass.
  int translate(int code) const;

  void setLastKeycode(int code) { lastKeycode_ = code; }
  int getLastKeycode() const { return lastKeycode_; }

  // The first device code mapped to `gameCode` not handed out yet (the last one when all are,
  // 0 when none is); remembered as handed out.
  int nextUnusedSource(int gameCode);
  // Writes the custom game file into Documents (durably, after reading it again) and then sets
  // "useCustomXML". False with the reason, the previous file and setting untouched, when the write
  // fails or the file is there but cannot be read (now or when loaded). A file that does not parse
  // is first kept beside itself as .corrupt (when it cannot be, it is not replaced either).
  bool writeCustomGameFile(const std::string& fileName, const std::vector<KeyBindingRecord>& records,
                           std::string* error = nullptr);

  void selectDefaultController();
  int getCurrentController() const;
  void clearUsedCodes() { usedCodes_.clear(); }

  // The device table: indexes 1..13; any other index reads index 1's files.
  static const char* menuFileName(int device);
  static const char* gameFileName(int device);
  // The file text for these (device code, game code) pairs, in order.
  static std::string formatMappingFile(const std::vector<std::pair<int, int>>& pairs);
  // A C decimal integer at the start of `text` (white space, sign, digits); 0 when there is
  // none or it does not fit in 32 bits.
  static int toCode(const std::string& text);

  const std::map<std::string, std::string>& mapping() const { return mapping_; }
  const std::vector<int>& usedCodes() const { return usedCodes_; }

 private:
  ControllersLoader() = default;
  void onBeginElement(XMLParserBeginEvent event);
  void onValue(XMLParserValueEvent event);
  void onEndElement(XMLParserCloseEvent event);
  std::string readDocumentsFile(const std::string& fileName);

  int elementCount_ = 0;
  int valueIndex_ = 0;
  std::vector<std::string> attributeValues_;
  std::vector<int> usedCodes_;
  std::string currentElement_;
  std::map<std::string, std::string> mapping_;
  int lastKeycode_ = 0;
  // Per open element: the index of its "value" attribute, or -1 when its text pairs with nothing.
  std::vector<int> open_;
};
