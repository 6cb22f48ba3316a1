// The localised texts of the front end: one XML table per language in the bundle, with a per-title
// file prefix, loaded into a map from key to text. A key the table lacks reads as the key itself.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

struct XMLParserBeginEvent;
struct XMLParserValueEvent;
struct XMLParserCloseEvent;

class StringsLoader {
 public:
  static constexpr int kLanguageCount = 11;
  static constexpr size_t kFormattedLimit = 511;

  static StringsLoader& getInstance();

  // Once per process: the stored "language", else the device language; then loadLanguage.
  void loadInitialLanguage();
  // Loads that language's table (English when it is out of range or its file fails) and stores the
  // id actually loaded under "language".
  void loadLanguage(int language);
  // Loads one file (the title's prefix is added) into a fresh table. False when it is missing,
  // empty or malformed (a malformed file keeps what was read before the error).
  bool parseFile(const std::string& fileName);

  std::string getString(const std::string& key) const;
  // The key's text used as a printf format. A missing key, or a text whose conversions do not fit
  // the arguments given, comes back unformatted. At most 511 characters.
  template <class... Args>
  std::string getFormattedString(const std::string& key, Args... args) const;

  int getLanguage() const { return language_; }
  bool isLoaded() const { return loaded_; }
  size_t size() const { return table_.size(); }

  // The file name of a language id (1..11), without the title prefix; English for any other id.
  static const char* fileNameForLanguage(int language);
  // The language id (1..11) of the engine's device-language value.
  static int languageForDeviceLanguage(int deviceLanguage);
  // The file prefix of an app id ("cn_" for this title).
  static const char* prefixForAppId(int appId);

  // Where the device language comes from (tests set it); the platform's application by default.
  static void setDeviceLanguageProvider(std::function<int()> provider);
  // Forgets the table and the loaded flag, so the next getInstance chooses again (tests).
  static void resetForTesting();

 private:
  StringsLoader() = default;
  void onElementBegin(XMLParserBeginEvent event);
  void onText(XMLParserValueEvent event);
  void onElementClose(XMLParserCloseEvent event);

  // Conversion classes of a printf format, one letter per argument it takes: 'i' int-sized
  // integer, 'l' 64-bit integer, 'f' double, 'F' long double, 's' string, 'c' char, 'p' pointer.
  // False when the format holds a conversion this check does not know (such as "*" or "%n").
  static bool formatConversions(const std::string& format, std::string* classes);
  template <class T>
  static char conversionClass();

  bool loaded_ = false;
  int language_ = 1;
  std::map<std::string, std::string> table_;
  // The named string element being read: its key, depth and the text so far.
  std::string currentKey_;
  std::string currentText_;
  int depth_ = 0;
  int keyDepth_ = -1;
};

template <class T>
char StringsLoader::conversionClass() {
  using U = std::decay_t<T>;
  if constexpr (std::is_same_v<U, char>) return 'c';
  else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) return sizeof(U) > sizeof(int) ? 'l' : 'i';
  else if constexpr (std::is_same_v<U, long double>) return 'F';
  else if constexpr (std::is_floating_point_v<U>) return 'f';
  else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) return 's';
  else if constexpr (std::is_pointer_v<U>) return 'p';
  else return '?';
}

template <class... Args>
std::string StringsLoader::getFormattedString(const std::string& key, Args... args) const {
  const auto it = table_.find(key);
  if (it == table_.end()) {
    std::printf("Key not in map.\n");
    return key;
  }
  std::string classes;
  const std::string given{conversionClass<Args>()...};
  // 'c' may take an integer and vice versa (both are promoted to int).
  auto fits = [&]() {
    if (!formatConversions(it->second, &classes) || classes.size() != given.size()) return false;
    for (size_t k = 0; k < classes.size(); ++k) {
      const char want = classes[k] == 'c' ? 'i' : classes[k];
      const char have = given[k] == 'c' ? 'i' : given[k];
      if (want != have) return false;
    }
    return true;
  };
  if (!fits()) return it->second;
  char buffer[kFormattedLimit + 1];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  std::snprintf(buffer, sizeof buffer, it->second.c_str(), args...);
#pragma GCC diagnostic pop
  return buffer;
}
