/*
 * Keeps the edit-box text as UTF-8 that has passed a well-formedness filter, so caret moves and
 * deletes can step over whole characters just by skipping continuation bytes. Every way in
 * (setText, setMarked, insert) runs its input through sanitize first. The length limit is checked
 * in UTF-16 units counted from lead bytes. display builds the shown string from the text split at
 * the caret, with the provisional text between the halves.
 */
#include "SGEditBoxText.h"

#include <cstdint>

namespace sg2d::extension {

namespace {

// Continuation bytes have 10 as their top two bits; every other byte starts a character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence at i, or 0.
std::size_t sequenceAt(const std::string& s, std::size_t i) {
    // Lead bytes 0xC0, 0xC1 and 0xF5 upward, and stray continuation bytes, fall to the final else
    // and yield 0; the lead's payload bits start the decoded value.
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is rejected rather than read past it.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if (!isContinuation(cc)) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not text.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return length;
}

}  // namespace

std::string SGEditBoxText::sanitize(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    // On a rejected byte only that byte is skipped, so the scan picks up again at the next lead; a
    // lone continuation byte between two ASCII letters leaves just the letters.
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = sequenceAt(utf8, i);
        if (n == 0) {
            ++i;
            continue;
        }
        out.append(utf8, i, n);
        i += n;
    }
    return out;
}

int SGEditBoxText::utf16Length(const std::string& utf8) {
    int units = 0;
    for (unsigned char c : utf8) {
        // Counts lead bytes only, which relies on the text having been sanitized; three ASCII
        // characters plus one four-byte character give 5.
        if (isContinuation(c)) continue;
        units += c >= 0xF0 ? 2 : 1;  // four-byte sequences lie outside the basic plane: a surrogate pair
    }
    return units;
}

std::size_t SGEditBoxText::characterCount(const std::string& utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) {
        if (!isContinuation(c)) ++count;
    }
    return count;
}

std::string SGEditBoxText::dots(std::size_t count) {
    std::string out;
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) out += "\xE2\x97\x8F";
    return out;
}

void SGEditBoxText::setText(const std::string& utf8) {
    m_text = sanitize(utf8);
    m_caret = m_text.size();
    m_marked.clear();
}

void SGEditBoxText::setMarked(const std::string& utf8) { m_marked = sanitize(utf8); }

bool SGEditBoxText::insert(const std::string& utf8) {
    m_marked.clear();
    const std::string clean = sanitize(utf8);
    if (clean.empty()) return false;
    // The limit counts the whole text plus the insertion, so an insertion that would overflow is
    // refused entirely rather than cut short.
    if (m_maxLength >= 0 && utf16Length(m_text) + utf16Length(clean) > m_maxLength) return false;
    m_text.insert(m_caret, clean);
    m_caret += clean.size();
    return true;
}

bool SGEditBoxText::deleteBackward() {
    if (m_caret == 0) return false;
    std::size_t start = m_caret - 1;
    while (start > 0 && isContinuation(static_cast<unsigned char>(m_text[start]))) --start;
    m_text.erase(start, m_caret - start);
    m_caret = start;
    return true;
}

bool SGEditBoxText::deleteForward() {
    if (m_caret >= m_text.size()) return false;
    std::size_t stop = m_caret + 1;
    while (stop < m_text.size() && isContinuation(static_cast<unsigned char>(m_text[stop]))) ++stop;
    m_text.erase(m_caret, stop - m_caret);
    return true;
}

bool SGEditBoxText::left() {
    if (m_caret == 0) return false;
    do {
        --m_caret;
    } while (m_caret > 0 && isContinuation(static_cast<unsigned char>(m_text[m_caret])));
    return true;
}

bool SGEditBoxText::right() {
    if (m_caret >= m_text.size()) return false;
    do {
        ++m_caret;
    } while (m_caret < m_text.size() && isContinuation(static_cast<unsigned char>(m_text[m_caret])));
    return true;
}

bool SGEditBoxText::home() {
    if (m_caret == 0) return false;
    m_caret = 0;
    return true;
}

bool SGEditBoxText::end() {
    if (m_caret == m_text.size()) return false;
    m_caret = m_text.size();
    return true;
}

std::string SGEditBoxText::display(bool secure, std::size_t* caret, std::size_t* markedStart,
                                   std::size_t* markedEnd) const {
    std::string before = m_text.substr(0, m_caret);
    std::string marked = m_marked;
    std::string after = m_text.substr(m_caret);
    // Each part is replaced separately, so the offsets below are measured in the returned string,
    // not in m_text.
    if (secure) {
        before = dots(characterCount(before));
        marked = dots(characterCount(marked));
        after = dots(characterCount(after));
    }
    if (markedStart != nullptr) *markedStart = before.size();
    if (markedEnd != nullptr) *markedEnd = before.size() + marked.size();
    // With text "ab", caret 1 and provisional text "x", the result is "axb" with markedStart 1,
    // markedEnd 2 and caret 2.
    if (caret != nullptr) *caret = before.size() + marked.size();
    return before + marked + after;
}

}  // namespace sg2d::extension
