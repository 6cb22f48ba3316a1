/*
 * Wraps a std::string in a reference-counted object and adds creation helpers that return
 * autoreleased strings. These build the text from a std::string, a printf-style format, raw bytes
 * or a file. Files are read through the installed file hook when one is set, and otherwise with
 * stdio in 64 KiB chunks. Both file routes end in createWithData, which builds from a C string and
 * so ends the text at its first NUL. The numeric accessors parse with the C library and give zero
 * or false for an empty string.
 */
#include "SGString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "SGDataVisitor.h"
#include "SGFileHooks.h"

namespace sg2d {

SGString::SGString() = default;
// A null pointer gives an empty string.
SGString::SGString(const char* str) : m_sString(str ? str : "") {}
SGString::SGString(const std::string& str) : m_sString(str) {}
SGString::SGString(const SGString& str) : SGObject(), m_sString(str.m_sString) {}
SGString::~SGString() = default;

SGString& SGString::operator=(const SGString& other) {
    m_sString = other.m_sString;
    return *this;
}

SGString* SGString::create(const std::string& str) {
    auto* s = new SGString(str);
    s->autorelease();
    return s;
}

SGString* SGString::createWithFormat(const char* format, ...) {
    auto* s = new SGString();
    s->autorelease();
    va_list args;
    va_start(args, format);
    // vsnprintf cuts output to kMaxStringLen - 1 characters, so longer results are kept truncated.
    s->initWithFormatAndValist(format, args);
    va_end(args);
    return s;
}

SGString* SGString::createWithData(const unsigned char* data, unsigned long length) {
    if (!data) return nullptr;
    // One extra byte holds the terminator; for example the 5 bytes a, b, NUL, c, d give "ab".
    char* buffer = static_cast<char*>(std::malloc(length + 1));
    if (!buffer) return nullptr;
    std::memcpy(buffer, data, length);
    buffer[length] = '\0';
    SGString* s = new SGString(static_cast<const char*>(buffer));
    std::free(buffer);
    s->autorelease();
    return s;
}

SGString* SGString::createWithContentsOfFile(const char* fileName) {
    if (!fileName) return nullptr;
    const SGFileHooks& hooks = sgGetFileHooks();
    if (hooks.getFileData) {
        unsigned long size = 0;
        // The hook's buffer is released with free below, so the hook must allocate it with malloc.
        unsigned char* data = hooks.getFileData(fileName, "rb", &size);
        if (!data) return nullptr;
        SGString* s = createWithData(data, size);
        std::free(data);
        return s;
    }
    FILE* file = std::fopen(fileName, "rb");
    if (!file) return nullptr;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // A read error yields null even when some bytes were already read.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return nullptr;
    // An empty file leaves the vector with possibly no storage, so an empty literal stands in as
    // the source with length 0, giving an empty string.
    return createWithData(bytes.data() ? bytes.data() : reinterpret_cast<const unsigned char*>(""),
                          bytes.size());
}

bool SGString::initWithFormat(const char* format, ...) {
    // Clearing first is redundant with the assignment in initWithFormatAndValist.
    m_sString.clear();
    va_list args;
    va_start(args, format);
    bool ok = initWithFormatAndValist(format, args);
    va_end(args);
    return ok;
}

bool SGString::initWithFormatAndValist(const char* format, va_list args) {
    char* buffer = static_cast<char*>(std::malloc(kMaxStringLen));
    if (!buffer) return false;
    vsnprintf(buffer, kMaxStringLen, format, args);
    m_sString = buffer;
    std::free(buffer);
    return true;
}

int SGString::compare(const char* str) const {
    // str must be non-null; the sign follows strcmp.
    return std::strcmp(getCString(), str);
}

int SGString::intValue() const {
    if (m_sString.empty()) return 0;
    // atoi reads a leading number and stops at the first other character, so "12abc" gives 12 and
    // "abc" gives 0.
    return std::atoi(m_sString.c_str());
}

unsigned int SGString::uintValue() const {
    // Negative text wraps through the unsigned conversion; with a 32-bit unsigned int, "-1" gives
    // 4294967295.
    return static_cast<unsigned int>(intValue());
}

float SGString::floatValue() const {
    if (m_sString.empty()) return 0.f;
    return static_cast<float>(std::atof(m_sString.c_str()));
}

double SGString::doubleValue() const {
    if (m_sString.empty()) return 0.0;
    return std::atof(m_sString.c_str());
}

bool SGString::boolValue() const {
    if (m_sString.empty()) return false;
    // Only the exact texts "0" and "false" are false, so "FALSE", "no" and "0.0" are all true.
    return !(m_sString == "0" || m_sString == "false");
}

SGObject* SGString::copyWithZone(SGZone* /*zone*/) {
    // The zone is ignored; the copy has reference count 1 and is not autoreleased.
    return new SGString(m_sString);
}

bool SGString::isEqual(const SGObject* other) {
    const auto* s = dynamic_cast<const SGString*>(other);
    // Any object that is not an SGString compares unequal, even if it holds the same text.
    return s && s->m_sString == m_sString;
}

void SGString::acceptVisitor(SGDataVisitor& visitor) {
    visitor.visitString(this);
}

}  // namespace sg2d
