// Any bytes as a store file: the salvaged values write out as a store that reads back strictly and whole,
// and a text the strict reader takes is one salvage finds clean, with the same values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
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

    std::map<std::string, SGUserDefault::Value> reread;
    if (!SGUserDefault::parse(SGUserDefault::serialize(salvaged), reread) || !same(salvaged, reread)) std::abort();

    std::map<std::string, SGUserDefault::Value> strict;
    if (SGUserDefault::parse(text, strict) != report.clean()) std::abort();
    if (report.clean() && !same(strict, salvaged)) std::abort();
    return 0;
}
