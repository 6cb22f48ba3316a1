// Settings store: typed values by key, persisted as one file by the file keeper, safe to use from any thread.
// A change is in memory at once and written soon on the keeper's thread, durably and atomically. Several
// processes may share the file: a save, under a lock file beside the store, writes only the keys this process
// set over what the file says by then; a lock another program holds is tried again later, never waited on.
// A store that is there but cannot be read is never replaced: the process runs on defaults and saves nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sg2d {

class SGUserDefault {
public:
    static SGUserDefault* sharedUserDefault();
    // Forgets the shared instance; no value is lost (the values live on in the process-wide store).
    static void purgeSharedUserDefault();

    // Where the store file lives; default $XDG_CONFIG_HOME/corvane/UserDefault.txt
    // (~/.config when XDG_CONFIG_HOME is unset). Setting it purges the shared instance; the store used until
    // then saves what it has pending first (waiting at most two seconds for it).
    static void setStoreFilePath(const std::string& path);
    static std::string getStoreFilePath();

    bool getBoolForKey(const char* key);
    bool getBoolForKey(const char* key, bool defaultValue);
    int getIntegerForKey(const char* key);
    int getIntegerForKey(const char* key, int defaultValue);
    float getFloatForKey(const char* key);
    float getFloatForKey(const char* key, float defaultValue);
    double getDoubleForKey(const char* key);
    double getDoubleForKey(const char* key, double defaultValue);
    std::string getStringForKey(const char* key);
    std::string getStringForKey(const char* key, const std::string& defaultValue);

    // Spelled out as well, for callers that name the default form.
    bool getBoolForKeyWithDefault(const char* key, bool d) { return getBoolForKey(key, d); }
    int getIntegerForKeyWithDefault(const char* key, int d) { return getIntegerForKey(key, d); }
    float getFloatForKeyWithDefault(const char* key, float d) { return getFloatForKey(key, d); }
    double getDoubleForKeyWithDefault(const char* key, double d) { return getDoubleForKey(key, d); }
    std::string getStringForKeyWithDefault(const char* key, const std::string& d) { return getStringForKey(key, d); }

    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setFloatForKey(const char* key, float value);
    void setDoubleForKey(const char* key, double value);
    void setStringForKey(const char* key, const std::string& value);

    // Asks for the store to be written now, without waiting for it (every save reaches the disk). The end of
    // a run waits for it through sgFinishSaving.
    void flush();

    // Legacy settings-file operations (nothing calls them).
    static const std::string& getXMLFilePath();
    static bool isXMLFileExist();
    static bool createXMLFile();
    static void initXMLFilePath();

    // One stored value with the type it was written as.
    struct Value {
        enum Type : char { Bool = 'b', Int = 'i', Float = 'f', Double = 'd', String = 's' };
        Type type = String;
        bool b = false;
        int i = 0;
        float f = 0;
        double d = 0;
        std::string s;
    };

    // Text form of a store; parse returns false for anything that is not a complete store.
    static std::string serialize(const std::map<std::string, Value>& values);
    static bool parse(const std::string& text, std::map<std::string, Value>& values);

    // What reading a store's text line by line found besides its values.
    struct SalvageReport {
        static constexpr size_t kMaxNamed = 8;
        size_t droppedLines = 0;          // lines that did not read, and earlier lines of a repeated key
        std::vector<std::string> named;   // the first kMaxNamed of them: the key, or "line N" when none reads
        const char* irregularity = nullptr;  // the first thing not in the written form, null for none
        bool clean() const { return droppedLines == 0 && irregularity == nullptr; }
    };
    // Keeps every line that reads (a hand-edited store loses only its broken lines); the last of a repeated
    // key wins. Any text is accepted.
    static void salvage(const std::string& text, std::map<std::string, Value>& values, SalvageReport& report);
    // A key or string value as the file writes it, escapes undone; false for a bad escape.
    static bool unescape(const std::string& in, std::string& out);

private:
    // The values live in one process-wide database (as with the platform store); the object holds nothing.
    SGUserDefault() = default;
};

}  // namespace sg2d
