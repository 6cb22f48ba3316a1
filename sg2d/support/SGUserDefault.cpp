/*
 * Keeps typed settings (bool, int, float, double and string) in one process-wide map held by a
 * file keeper. The keeper loads the store file on first use and writes changes back to it. Getters
 * go through lookup, which refreshes from the file, and then convert whatever type was stored into
 * the type asked for. Setters go through store, which changes the map only when the value differs.
 * The file has a header line, one tab-separated typed line per key with escaped text, and a
 * closing line giving the entry count. salvage reads it leniently and parse accepts only a clean
 * read.
 */
#include "SGUserDefault.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <mutex>
#include <set>
#include <vector>

#include "SGFileKeeper.h"

namespace sg2d {

namespace {

using Value = SGUserDefault::Value;

constexpr const char* kHeader = "corvane-user-defaults 1";
constexpr const char* kFileName = "UserDefault.txt";

// ---- the platform's conversions ----

// Leading-text number parse: blanks, sign, digits, fraction, exponent; 0 when no number starts the text.
double textToDouble(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    bool digits = i > start;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const size_t f = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        digits = digits || i > f;
    }
    // Text with no digit before or after the point, such as "." or "-x", gives 0.
    if (!digits) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const size_t e = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        if (j > e) i = j;
    }
    double value = 0.0;
    // from_chars sees only the unsigned part from start, and the sign is applied afterwards. An
    // exponent with no digits is left out, so "  -3.5e2x" gives -350 and "2e" gives 2.
    std::from_chars(s.data() + start, s.data() + i, value);
    return negative ? -value : value;
}

int textToInt(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        value = value * 10 + (s[i] - '0');
        // Stopping here keeps the long long from overflowing on long digit runs. "-2147483648"
        // reaches exactly INT_MAX + 1 and comes out as INT_MIN, while "99999999999" stops after
        // ten digits and becomes INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) break;  // saturates below
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// True for a leading Y, y, T, t or digit 1-9 after blanks, a sign and leading zeros.
bool textToBool(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    const char c = s[i];
    // For example "-007" and "true" are true, while "0", "" and "no" are false.
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// NaN gives 0, values outside int's range clamp to its ends, and the rest truncate toward zero, so
// -1.9 gives -1.
int truncateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

template <typename T>
std::string shortestText(T v) {
    char buf[64];
    // to_chars with no format writes the shortest text that reads back to the same value, so 0.1f
    // comes out as "0.1"; 64 bytes hold any float or double.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// These conversions let a getter read a key whatever type it was stored as. A stored string "2.7"
// reads as 2 through asInt and as true through asBool, and any nonzero number reads as true.
bool asBool(const Value& v) {
    switch (v.type) {
        case Value::Bool: return v.b;
        case Value::Int: return v.i != 0;
        case Value::Float: return v.f != 0.0f;
        case Value::Double: return v.d != 0.0;
        case Value::String: return textToBool(v.s);
    }
    return false;
}

int asInt(const Value& v) {
    switch (v.type) {
        case Value::Bool: return v.b ? 1 : 0;
        case Value::Int: return v.i;
        case Value::Float: return truncateToInt(v.f);
        case Value::Double: return truncateToInt(v.d);
        case Value::String: return textToInt(v.s);
    }
    return 0;
}

double asDouble(const Value& v) {
    switch (v.type) {
        case Value::Bool: return v.b ? 1.0 : 0.0;
        case Value::Int: return v.i;
        case Value::Float: return v.f;
        case Value::Double: return v.d;
        case Value::String: return textToDouble(v.s);
    }
    return 0.0;
}

float asFloat(const Value& v) {
    // A stored float is returned as it is, without the trip through double.
    if (v.type == Value::Float) return v.f;
    return static_cast<float>(asDouble(v));
}

std::string asString(const Value& v) {
    switch (v.type) {
        // Booleans become "1" or "0", the same text the file uses for them.
        case Value::Bool: return v.b ? "1" : "0";
        case Value::Int: return std::to_string(v.i);
        case Value::Float: return shortestText(v.f);
        case Value::Double: return shortestText(v.d);
        case Value::String: return v.s;
    }
    return std::string();
}

// Floats and doubles are compared by bit pattern, so 0.0 and -0.0 differ and a NaN equals an
// identical NaN. store uses this to skip only values that are unchanged bit for bit.
bool sameValue(const Value& a, const Value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case Value::Bool: return a.b == b.b;
        case Value::Int: return a.i == b.i;
        case Value::Float: return std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
        case Value::Double: return std::memcmp(&a.d, &b.d, sizeof a.d) == 0;
        case Value::String: return a.s == b.s;
    }
    return false;
}

// ---- file text ----

void appendEscaped(std::string& out, const std::string& s) {
    // Backslash, tab, line ends and NUL are escaped so that a key or string never splits the
    // tab-and-line layout; unescape reverses exactly these five.
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            default: out += c;
        }
    }
}

}  // namespace

bool SGUserDefault::unescape(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // A lone trailing backslash, or a backslash before any character other than the five
        // escapes, fails the whole field.
        if (++i >= in.size()) return false;
        switch (in[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case '0': out += '\0'; break;
            default: return false;
        }
    }
    return true;
}

namespace {

template <typename T>
bool parseNumber(const std::string& text, T& out) {
    // from_chars takes neither a leading blank nor a plus sign, and the ptr check rejects trailing
    // text, so "+7" and "7 " both fail.
    if (text.empty()) return false;
    auto res = std::from_chars(text.data(), text.data() + text.size(), out);
    return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// One "type TAB key TAB value" line.
bool readEntry(std::string_view line, std::string& key, Value& v) {
    // Needs a type letter, a tab and at least one more byte. The key runs up to the second tab and
    // the value is everything after it.
    if (line.size() < 3 || line[1] != '\t') return false;
    const size_t tab = line.find('\t', 2);
    if (tab == std::string_view::npos) return false;
    if (!SGUserDefault::unescape(std::string(line.substr(2, tab - 2)), key)) return false;
    const std::string raw(line.substr(tab + 1));
    // These letters must stay in step with the char(v.type) that serialize writes as each line's
    // type.
    switch (line[0]) {
        case 'b':
            // A boolean reads only from exactly "0" or "1".
            if (raw != "0" && raw != "1") return false;
            v.type = Value::Bool;
            v.b = raw == "1";
            return true;
        case 'i': v.type = Value::Int; return parseNumber(raw, v.i);
        case 'f': v.type = Value::Float; return parseNumber(raw, v.f);
        case 'd': v.type = Value::Double; return parseNumber(raw, v.d);
        case 's': v.type = Value::String; return SGUserDefault::unescape(raw, v.s);
        default: return false;
    }
}

// A key as a log shows it: printable ASCII, at most 40 bytes.
std::string printableName(std::string_view key) {
    constexpr size_t kLongest = 40;
    std::string out;
    for (size_t i = 0; i < key.size() && i < kLongest; ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        out += (c >= 0x20 && c < 0x7f) ? char(c) : '?';
    }
    // A 50-byte key shows as its first 40 bytes followed by "...".
    if (key.size() > kLongest) out += "...";
    return out;
}

// How a line that did not read is named: by its key when that much reads, else by its number.
std::string lineName(std::string_view line, size_t number) {
    if (line.size() >= 3 && line[1] == '\t') {
        const size_t tab = line.find('\t', 2);
        std::string key;
        const std::string_view field = line.substr(2, tab == std::string_view::npos ? line.npos : tab - 2);
        // An empty or badly escaped key, or a line without the type-and-tab start, is named by its
        // line number instead; for example a line "x", tab, "vol", tab, "9" with an unknown type
        // is still named "vol".
        if (!field.empty() && SGUserDefault::unescape(std::string(field), key)) return printableName(key);
    }
    return "line " + std::to_string(number);
}

// ---- the process-wide database ----

using Values = std::map<std::string, Value>;

SGFileKind storeKind() {
    SGFileKind kind;
    kind.what = "the settings";
    // A store holds a few dozen short settings.
    kind.maxBytes = size_t(1) << 20;
    kind.shared = true;
    return kind;
}

std::string droppedNames(const SGUserDefault::SalvageReport& report) {
    std::string out;
    // Names are joined with commas, and lines dropped beyond the names kept are counted; seven
    // drops with five names kept read as "a, b, c, d, e and 2 more".
    for (const std::string& name : report.named) out += (out.empty() ? "" : ", ") + name;
    if (report.droppedLines > report.named.size())
        out += " and " + std::to_string(report.droppedLines - report.named.size()) + " more";
    return out;
}

SGKeptFile<Values>::TypedFormat storeFormat() {
    SGKeptFile<Values>::TypedFormat format;
    format.read = [](const std::string& text, std::string& damage) {
        Values values;
        SGUserDefault::SalvageReport report;
        SGUserDefault::salvage(text, values, report);
        // Dropped lines take precedence over an irregularity in the message, and a clean read
        // leaves damage empty.
        if (report.droppedLines > 0)
            damage = "dropped " + std::to_string(report.droppedLines) + " line" +
                     (report.droppedLines == 1 ? "" : "s") + " that did not read (" + droppedNames(report) +
                     "), kept " + std::to_string(values.size()) + " settings";
        else if (report.irregularity)
            damage = std::string(report.irregularity) + "; rewritten with all " + std::to_string(values.size()) +
                     " settings";
        return values;
    };
    // Writing always produces the canonical form, so a store read with irregularities is written
    // back regular.
    format.write = [](const Values& values) { return SGUserDefault::serialize(values); };
    return format;
}

struct Database {
    // Guards the path and the keeper; the values live in the keeper.
    std::mutex mutex;
    std::string path;
    std::unique_ptr<SGKeptFile<Values>> keeper;
};

Database& db() {
    static Database database;
    return database;
}

std::string defaultPath() {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise the base is
    // $HOME/.config, or ./.config when HOME is unset or empty, and the file sits at that base
    // followed by /corvane/UserDefault.txt.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/corvane/" + kFileName;
}

// Caller holds the database's mutex. A store that is there but cannot be read is held by the keeper: the run
// goes on defaults and saves nothing; a damaged one is mended at once, its original kept beside it.
SGKeptFile<Values>& keeperLocked(Database& d) {
    // The keeper is made on first need, so a path set by setStoreFilePath before any access
    // decides which file is opened.
    if (!d.keeper) {
        if (d.path.empty()) d.path = defaultPath();
        d.keeper = std::make_unique<SGKeptFile<Values>>(d.path, storeKind(), storeFormat());
        d.keeper->open();
    }
    return *d.keeper;
}

// A read takes in what another copy saved (or a hand edit) since the file was last read or written here,
// under this process's unsaved changes, so that a value read here and stored back (a screen showing a setting
// and keeping it as it leaves) is the store's and not an older one.
bool lookup(const char* key, Value& out) {
    // A null key reads as absent, so the getters return their default.
    if (!key) return false;
    Database& d = db();
    std::lock_guard<std::mutex> lock(d.mutex);
    SGKeptFile<Values>& keeper = keeperLocked(d);
    // Refreshing before the read picks up what another copy saved since this process last read or
    // wrote the file.
    keeper.refresh();
    return keeper.with([&](const Values& values) {
        auto it = values.find(key);
        if (it == values.end()) return false;
        out = it->second;
        return true;
    });
}

// The change is the game thread's in memory at once; the keeper writes it away from that thread, with
// whatever else changes meanwhile, over what the file says by then.
void store(const char* key, Value value) {
    // A null key is ignored.
    if (!key) return;
    Database& d = db();
    std::lock_guard<std::mutex> lock(d.mutex);
    keeperLocked(d).change(
        key,
        [name = std::string(key), value = std::move(value)](Values& values) {
            auto it = values.find(name);
            // Returns whether the map changed; storing a value of the same type and bits leaves it
            // untouched.
            if (it != values.end() && sameValue(it->second, value)) return false;
            values[name] = value;
            return true;
        },
        true);
}

// The value under key through conv, or defaultValue when there is none.
template <typename T>
T readAs(const char* key, T (*conv)(const Value&), T defaultValue) {
    Value v;
    // Both a null key and a missing key give defaultValue without calling conv.
    return lookup(key, v) ? conv(v) : defaultValue;
}

// Stores value as type, in the field that type uses.
template <typename T>
void storeAs(const char* key, Value::Type type, T Value::*field, const T& value) {
    // Only the member chosen by field is set; the others keep their default-constructed values.
    Value v;
    v.type = type;
    v.*field = value;
    store(key, std::move(v));
}

std::mutex g_instanceMutex;
// Guarded by g_instanceMutex and created lazily by sharedUserDefault.
SGUserDefault* g_instance = nullptr;

}  // namespace

// ---- serialisation ----

std::string SGUserDefault::serialize(const std::map<std::string, Value>& values) {
    // std::map iterates in key order, so equal maps always serialize to identical text.
    std::string out = kHeader;
    out += '\n';
    for (const auto& [key, v] : values) {
        // The type is written as its enumerator's character value, which readEntry turns back into
        // a type.
        out += char(v.type);
        out += '\t';
        appendEscaped(out, key);
        out += '\t';
        switch (v.type) {
            case Value::Bool: out += v.b ? "1" : "0"; break;
            case Value::Int: out += std::to_string(v.i); break;
            case Value::Float: out += shortestText(v.f); break;
            case Value::Double: out += shortestText(v.d); break;
            case Value::String: appendEscaped(out, v.s); break;
        }
        out += '\n';
    }
    // The closing count lets salvage notice lost or extra lines; an empty map gives just the
    // header and "end", tab, "0".
    out += "end\t" + std::to_string(values.size()) + "\n";
    return out;
}

bool SGUserDefault::parse(const std::string& text, std::map<std::string, Value>& values) {
    std::map<std::string, Value> result;
    SalvageReport report;
    salvage(text, result, report);
    // Any dropped line or irregularity rejects the whole text and leaves values as they were.
    if (!report.clean()) return false;
    values = std::move(result);
    return true;
}

void SGUserDefault::salvage(const std::string& text, std::map<std::string, Value>& values, SalvageReport& report) {
    values.clear();
    // Both outputs are reset, so nothing from an earlier call carries over.
    report = SalvageReport();
    auto irregular = [&report](const char* what) {
        // Only the first irregularity found is recorded.
        if (report.irregularity == nullptr) report.irregularity = what;
    };
    auto drop = [&report](std::string name) {
        ++report.droppedLines;
        // Every drop is counted, but only the first kMaxNamed are named.
        if (report.named.size() < SalvageReport::kMaxNamed) report.named.push_back(std::move(name));
    };
    const std::string_view all(text);
    size_t pos = 0;
    size_t lineNumber = 0;
    size_t entries = 0;
    bool closed = false;
    size_t count = 0;
    // A final line end finishes the loop without an extra empty line, while text that lacks one is
    // flagged below.
    while (pos < all.size()) {
        const size_t nl = all.find('\n', pos);
        std::string_view line;
        if (nl == std::string_view::npos) {
            line = all.substr(pos);
            pos = all.size();
            irregular("the last line has no line end");
        } else {
            line = all.substr(pos, nl - pos);
            pos = nl + 1;
        }
        ++lineNumber;
        // Lines ending in CR and LF are still read, with the carriage return stripped first.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            irregular("its lines end in carriage returns");
        }
        if (lineNumber == 1) {
            // A wrong first line is not skipped: after being flagged it is read as an entry, or
            // dropped if it does not parse.
            if (line == kHeader) continue;
            irregular("its first line is not the store's header");
        }
        // Lines after the closing line are flagged but still read.
        if (closed) irregular("text follows its closing line");
        if (line.empty()) {
            irregular("it has blank lines");
            continue;
        }
        // An "end" line whose count does not parse falls through as an entry, fails readEntry and
        // is dropped by its line number.
        if (line.substr(0, 4) == "end\t" && parseNumber(std::string(line.substr(4)), count)) {
            closed = true;
            continue;
        }
        // Every entry line counts here, including dropped and repeated ones, because the closing
        // count covered all of them when written.
        ++entries;
        std::string key;
        Value v;
        if (!readEntry(line, key, v)) {
            drop(lineName(line, lineNumber));
            continue;
        }
        auto [it, inserted] = values.insert_or_assign(std::move(key), std::move(v));
        // insert_or_assign keeps the later line's value for a repeated key, and the repeat counts
        // as a dropped line.
        if (!inserted) drop(printableName(it->first) + " (repeated)");
    }
    // Empty text ends here as "closing line is missing". Three entry lines under a closing line of
    // "end", tab, "2" give the count mismatch.
    if (!closed)
        irregular("its closing line is missing");
    else if (count != entries)
        irregular("the count in its closing line differs from its lines");
}

// ---- instance and path ----

SGUserDefault* SGUserDefault::sharedUserDefault() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // The instance holds no state of its own; every method goes through the shared database.
    if (!g_instance) g_instance = new SGUserDefault();
    return g_instance;
}

void SGUserDefault::purgeSharedUserDefault() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // The object holds no state, but another thread may still hold the pointer: it stays allocated
    // until the process ends instead of being deleted under that thread.
    static std::vector<std::unique_ptr<SGUserDefault>> retired;
    // The old instance is parked in retired rather than deleted, so pointers other threads still
    // hold stay valid.
    if (g_instance) retired.emplace_back(g_instance);
    g_instance = nullptr;
}

void SGUserDefault::setStoreFilePath(const std::string& path) {
    // The shared instance is dropped first, so later callers get a fresh one.
    purgeSharedUserDefault();
    Database& d = db();
    std::lock_guard<std::mutex> lock(d.mutex);
    // The store that goes saves what it has pending first.
    d.keeper.reset();
    // The next access opens a new keeper on this path; an empty path falls back to defaultPath.
    d.path = path;
}

std::string SGUserDefault::getStoreFilePath() {
    Database& d = db();
    std::lock_guard<std::mutex> lock(d.mutex);
    // Reports the path without opening the keeper.
    return d.path.empty() ? defaultPath() : d.path;
}

// ---- typed access ----

bool SGUserDefault::getBoolForKey(const char* key) { return getBoolForKey(key, false); }
bool SGUserDefault::getBoolForKey(const char* key, bool defaultValue) {
    return readAs(key, asBool, defaultValue);
}

int SGUserDefault::getIntegerForKey(const char* key) { return getIntegerForKey(key, 0); }
// Through asInt, a stored string "12px" gives 12 and a stored float 3.9 gives 3.
int SGUserDefault::getIntegerForKey(const char* key, int defaultValue) {
    return readAs(key, asInt, defaultValue);
}

float SGUserDefault::getFloatForKey(const char* key) { return getFloatForKey(key, 0.0f); }
float SGUserDefault::getFloatForKey(const char* key, float defaultValue) {
    return readAs(key, asFloat, defaultValue);
}

double SGUserDefault::getDoubleForKey(const char* key) { return getDoubleForKey(key, 0.0); }
double SGUserDefault::getDoubleForKey(const char* key, double defaultValue) {
    return readAs(key, asDouble, defaultValue);
}

std::string SGUserDefault::getStringForKey(const char* key) { return getStringForKey(key, std::string()); }
std::string SGUserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    return readAs(key, asString, defaultValue);
}

void SGUserDefault::setBoolForKey(const char* key, bool value) {
    // Storing replaces the key's type as well, so a setIntegerForKey followed by getStringForKey
    // gives decimal text.
    storeAs(key, Value::Bool, &Value::b, value);
}

void SGUserDefault::setIntegerForKey(const char* key, int value) {
    storeAs(key, Value::Int, &Value::i, value);
}

void SGUserDefault::setFloatForKey(const char* key, float value) {
    storeAs(key, Value::Float, &Value::f, value);
}

void SGUserDefault::setDoubleForKey(const char* key, double value) {
    storeAs(key, Value::Double, &Value::d, value);
}

void SGUserDefault::setStringForKey(const char* key, const std::string& value) {
    storeAs(key, Value::String, &Value::s, value);
}

void SGUserDefault::flush() {
    Database& d = db();
    std::lock_guard<std::mutex> lock(d.mutex);
    // If no setting was read or written yet, this opens the store first.
    keeperLocked(d).saveSoon();
}

// ---- legacy ----

namespace {
std::string g_legacyPath;
bool g_legacyFound = false;
}  // namespace

const std::string& SGUserDefault::getXMLFilePath() { return g_legacyPath; }

bool SGUserDefault::isXMLFileExist() {
    // Only a found file is remembered; a missing one is looked for again on every call.
    if (g_legacyFound) return true;
    FILE* f = std::fopen(g_legacyPath.c_str(), "r");
    if (f) {
        std::fclose(f);
        g_legacyFound = true;
    }
    return g_legacyFound;
}

bool SGUserDefault::createXMLFile() { return false; }

void SGUserDefault::initXMLFilePath() {}

}  // namespace sg2d
