// Any bytes as a store file: what salvage keeps came from the text, writes out as a store that salvages back
// clean with the same values, and the report names no more than it dropped.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "SGUserDefault.h"

using sg2d::SGUserDefault;

namespace {
bool same(const SGUserDefault::Value& a, const SGUserDefault::Value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case SGUserDefault::Value::Bool: return a.b == b.b;
        case SGUserDefault::Value::Int: return a.i == b.i;
        // A NaN's payload is not written out.
        case SGUserDefault::Value::Float:
            return (std::isnan(a.f) && std::isnan(b.f)) || std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
        case SGUserDefault::Value::Double:
            return (std::isnan(a.d) && std::isnan(b.d)) || std::memcmp(&a.d, &b.d, sizeof a.d) == 0;
        case SGUserDefault::Value::String: return a.s == b.s;
    }
    return false;
}
bool same(const std::map<std::string, SGUserDefault::Value>& a, const std::map<std::string, SGUserDefault::Value>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !same(i->second, j->second)) return false;
    return true;
}

// The second tab-separated field of every "t<TAB>key<TAB>..." line, with the store's escapes undone by the
// store's own decoder; lines that hold a bad escape give nothing.
std::set<std::string> keyFields(const std::string& text) {
    std::set<std::string> keys;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.size() < 3 || line[1] != '\t') continue;
        const size_t tab = line.find('\t', 2);
        if (tab == std::string::npos) continue;
        std::string key;
        if (SGUserDefault::unescape(line.substr(2, tab - 2), key)) keys.insert(key);
    }
    return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, SGUserDefault::Value> salvaged;
    SGUserDefault::SalvageReport report;
    SGUserDefault::salvage(text, salvaged, report);
    if (report.named.size() > SGUserDefault::SalvageReport::kMaxNamed || report.named.size() > report.droppedLines)
        std::abort();
    for (const std::string& name : report.named)
        if (name.size() > 60) std::abort();

    // Every kept key is the key field of one of the input's lines.
    const std::set<std::string> fields = keyFields(text);
    for (const auto& entry : salvaged)
        if (fields.count(entry.first) == 0) std::abort();

    std::map<std::string, SGUserDefault::Value> reread;
    SGUserDefault::SalvageReport again;
    SGUserDefault::salvage(SGUserDefault::serialize(salvaged), reread, again);
    if (!again.clean() || !same(salvaged, reread)) std::abort();
    return 0;
}
