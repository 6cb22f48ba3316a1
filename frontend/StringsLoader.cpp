/*
 * Loads the localised string table. On first use, the saved language, or one mapped from the
 * device language, picks a file. parseFile reads it with the app's prefix and fills the
 * key-to-text table through three XML parser callbacks. Those callbacks share depth_, keyDepth_,
 * currentKey_ and currentText_, so a string is stored only when the element that opened it closes.
 * getString falls back to the key itself, and formatConversions reduces a printf format to one
 * class letter per conversion.
 */
#include "StringsLoader.h"

#include "SGApplication.h"
#include "SGFileUtils.h"
#include "SGUserDefault.h"
#include "XMLParser.h"
#include "app_paths.h"
#include "platform_profile.h"

#include <cstdlib>
#include <cctype>
#include <cstring>

namespace {

std::function<int()>& deviceLanguageProvider() {
  // This falls back to English when no shared application exists; setDeviceLanguageProvider
  // replaces the whole lambda.
  static std::function<int()> provider = [] {
    return sg2d::SGApplication::hasSharedApplication()
               ? static_cast<int>(sg2d::SGApplication::sharedApplication()->getCurrentLanguage())
               : static_cast<int>(sg2d::kLanguageEnglish);
  };
  return provider;
}

constexpr const char* kEnglishFile = "strings_en.xml";

}  // namespace

StringsLoader& StringsLoader::getInstance() {
  static StringsLoader instance;
  // Every call runs loadInitialLanguage, which does its work only once because of loaded_.
  instance.loadInitialLanguage();
  return instance;
}

void StringsLoader::setDeviceLanguageProvider(std::function<int()> provider) {
  deviceLanguageProvider() = std::move(provider);
}

void StringsLoader::resetForTesting() {
  static_cast<void>(getInstance());
  StringsLoader& instance = getInstance();
  // Clearing loaded_ makes the next getInstance load again from the saved setting.
  instance.loaded_ = false;
  instance.table_.clear();
  instance.language_ = 1;
}

const char* StringsLoader::fileNameForLanguage(int language) {
  static constexpr const char* kFiles[kLanguageCount] = {
      "strings_en.xml", "strings_fr.xml", "strings_jp.xml", "strings_zh.xml", "strings_de.xml", "strings_it.xml",
      "strings_sp.xml", "strings_bp.xml", "strings_pl.xml", "strings_ru.xml", "strings_ko.xml"};
  // Ids run from 1, so 1 is the first entry; any other id gives the English file.
  return (language >= 1 && language <= kLanguageCount) ? kFiles[language - 1] : kEnglishFile;
}

int StringsLoader::languageForDeviceLanguage(int deviceLanguage) {
  // Engine values 1..11 (zh fr it de es nl ru ko ja hu pt) to language ids; everything else English.
  static constexpr int kIds[11] = {4, 2, 6, 5, 7, 1, 10, 11, 3, 1, 8};
  // Values outside 1 to 11, including 0 and negatives, give 1.
  return (deviceLanguage >= 1 && deviceLanguage <= 11) ? kIds[deviceLanguage - 1] : 1;
}

const char* StringsLoader::prefixForAppId(int appId) {
  // An unlisted appId gets no prefix, so the plain file name is read.
  switch (appId) {
    case 2: return "cn_";
    case 3: case 4: case 5: case 6: case 7: case 8: return "hf_";
    case 10: return "bq_";
    case 11: return "qv_";
    case 14: return "pz_";
    case 16: return "vw2_";
    case 17: return "tw_";
    case 18: return "sth97_";
    case 19: return "sth98_";
    case 20: return "ostwen_";
    case 21: return "dunmere_";
    case 22: return "bq2_";
    default: return "";
  }
}

void StringsLoader::loadInitialLanguage() {
  if (loaded_) return;
  loaded_ = true;
  // The value -1 means no saved choice, and only then is the device asked. loadLanguage saves its
  // result, so later runs skip the device.
  int language = sg2d::SGUserDefault::sharedUserDefault()->getIntegerForKey("language", -1);
  if (language < 0) language = languageForDeviceLanguage(deviceLanguageProvider()());
  language_ = language;
  loadLanguage(language);
}

void StringsLoader::loadLanguage(int language) {
  // Language 1 and unknown ids load English directly. A non-English file that fails falls back to
  // English and saves 1.
  if (language >= 2 && language <= kLanguageCount) {
    if (!parseFile(fileNameForLanguage(language))) {
      parseFile(kEnglishFile);
      language = 1;
    }
  } else {
    parseFile(kEnglishFile);
    language = 1;
  }
  sg2d::SGUserDefault::sharedUserDefault()->setIntegerForKey("language", language);
  language_ = language;
}

bool StringsLoader::parseFile(const std::string& fileName) {
  // Everything is reset first, so a file that cannot be read leaves an empty table, not the
  // previous language's strings.
  table_.clear();
  currentKey_.clear();
  currentText_.clear();
  depth_ = 0;
  keyDepth_ = -1;
  // For example, appId 14 with strings_fr.xml reads pz_strings_fr.xml.
  const std::string name = std::string(prefixForAppId(PlatformProfile::getInstance().getAppId())) + fileName;
  const std::string path = bundleFilePath(name);
  unsigned long size = 0;
  unsigned char* data = sg2d::SGFileUtils::sharedFileUtils()->getFileData(path.c_str(), "rb", &size);
  // A missing or empty file is a failure; free on null does nothing.
  if (!data || size == 0) {
    std::free(data);
    return false;
  }
  XMLParser parser;
  parser.bindBegin(this, &StringsLoader::onElementBegin);
  parser.bindValue(this, &StringsLoader::onText);
  parser.bindClose(this, &StringsLoader::onElementClose);
  // Callbacks fill table_ during parse. Entries stored before a parser error stay until the next
  // parseFile clears them.
  const bool ok = parser.parse(reinterpret_cast<const char*>(data), size);
  std::free(data);
  return ok;
}

void StringsLoader::onElementBegin(XMLParserBeginEvent event) {
  // Every element is counted, ignored ones too, so the closes bring depth_ back in step.
  ++depth_;
  if (keyDepth_ >= 0) return;  // an element inside a string element adds no key of its own
  const auto name = event.attributes.find("name");
  if (event.name == "string" && name != event.attributes.end()) {
    currentKey_ = name->second;
    currentText_.clear();
    // Only text and the close at exactly this depth belong to the string; a string element without
    // a name attribute gives no key, and its text is dropped.
    keyDepth_ = depth_;
  }
}

// A text belongs to the named string element it stands in, so an empty element never shifts the
// texts after it onto other keys; a text anywhere else has no key.
void StringsLoader::onText(XMLParserValueEvent event) {
  if (keyDepth_ >= 0 && depth_ == keyDepth_) currentText_ += event.text;
}

void StringsLoader::onElementClose(XMLParserCloseEvent) {
  if (keyDepth_ >= 0 && depth_ == keyDepth_) {
    // A repeated name overwrites the earlier text, and an empty element stores an empty string.
    table_[currentKey_] = currentText_;
    keyDepth_ = -1;
    currentKey_.clear();
    currentText_.clear();
  }
  // The guard keeps depth_ at zero or above on an unmatched close.
  if (depth_ > 0) --depth_;
}

std::string StringsLoader::getString(const std::string& key) const {
  const auto it = table_.find(key);
  // For example, a missing key "title" returns "title".
  return it == table_.end() ? key : it->second;
}

bool StringsLoader::formatConversions(const std::string& format, std::string* classes) {
  // Each conversion adds one letter and %% adds none; for example, "%5.2f of %ld %s" gives "fls".
  // On false, classes holds only the letters before the failure.
  classes->clear();
  for (size_t k = 0; k < format.size(); ++k) {
    if (format[k] != '%') continue;
    // A lone % at the end fails.
    if (++k >= format.size()) return false;
    if (format[k] == '%') continue;
    while (k < format.size() && std::strchr("-+ #0", format[k])) ++k;                    // flags
    while (k < format.size() && (std::isdigit(static_cast<unsigned char>(format[k])))) ++k;  // width
    if (k < format.size() && format[k] == '.') {
      ++k;
      while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
    }
    int longs = 0;
    bool longDouble = false;
    while (k < format.size() && std::strchr("hlLqjzt", format[k])) {
      // Any of l, q, j, z or t counts as long, so %lld and %zu both give l, while h alone leaves
      // i.
      if (format[k] == 'l' || format[k] == 'q' || format[k] == 'j' || format[k] == 'z' || format[k] == 't') ++longs;
      if (format[k] == 'L') longDouble = true;
      ++k;
    }
    if (k >= format.size()) return false;
    const char c = format[k];
    // s and c with any l, q, j, z or t modifier fall through to the failure below.
    if (std::strchr("diouxX", c)) {
      *classes += longs > 0 ? 'l' : 'i';
    } else if (std::strchr("eEfFgGaA", c)) {
      *classes += longDouble ? 'F' : 'f';
    } else if (c == 's' && longs == 0) {
      *classes += 's';
    } else if (c == 'c' && longs == 0) {
      *classes += 'c';
    } else if (c == 'p') {
      *classes += 'p';
    } else {
      return false;  // "*", "%n", wide forms and unknown conversions
    }
  }
  return true;
}
