// Reference-counted byte string with numeric conversions.
#pragma once

#include <cstdarg>
#include <string>

#include "SGObject.h"

namespace sg2d {

// Text is held in m_sString and is mutable through operator= and the init methods; creation
// helpers return autoreleased objects.
class SGString : public SGObject {
public:
    // Longest formatted text, terminator included.
    static constexpr int kMaxStringLen = 1024 * 100;

    SGString();
    SGString(const char* str);
    SGString(const std::string& str);
    SGString(const SGString& str);
    ~SGString() override;

    SGString& operator=(const SGString& other);

    static SGString* create(const std::string& str);
    // The printf attribute lets the compiler check the arguments against the format; the result is
    // autoreleased.
    static SGString* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Text ends at the first NUL byte; null when bytes is null.
    static SGString* createWithData(const unsigned char* data, unsigned long length);
    // Null for a null name, a file that cannot be opened, or a read error.
    static SGString* createWithContentsOfFile(const char* fileName);

    bool initWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool initWithFormatAndValist(const char* format, va_list args);

    // The pointer stays valid only until the text changes or the object is destroyed.
    const char* getCString() const { return m_sString.c_str(); }
    unsigned int length() const { return static_cast<unsigned int>(m_sString.length()); }
    int compare(const char* str) const;
    int intValue() const;
    unsigned int uintValue() const;
    float floatValue() const;
    double doubleValue() const;
    // True for any non-empty text except exactly "0" or "false".
    bool boolValue() const;

    const std::string& getString() const { return m_sString; }

    SGObject* copyWithZone(SGZone* zone) override;
    bool isEqual(const SGObject* other) override;
    void acceptVisitor(SGDataVisitor& visitor) override;

    std::string m_sString;
};

}  // namespace sg2d
