// The text of an edit box while it is edited: UTF-8 text with a caret on a character boundary, the
// provisional text of a composing input method, and the length limit counted in UTF-16 units.
#pragma once

#include <cstddef>
#include <string>

namespace sg2d::extension {

class SGEditBoxText {
public:
    const std::string& text() const { return m_text; }
    // Replaces the text (ill-formed bytes dropped) and puts the caret at its end; no limit applies.
    void setText(const std::string& utf8);
    // The caret as a byte offset into the text.
    std::size_t caret() const { return m_caret; }
    const std::string& marked() const { return m_marked; }
    void setMarked(const std::string& utf8);

    // -1: no limit; otherwise the most UTF-16 units the text may hold.
    void setMaxLength(int units) { m_maxLength = units; }
    int maxLength() const { return m_maxLength; }

    // Inserts at the caret and clears the provisional text; false (text unchanged) when the result would
    // pass the limit or nothing is left to insert.
    bool insert(const std::string& utf8);
    // Remove the character before or after the caret; false when there is none.
    bool deleteBackward();
    bool deleteForward();
    // Caret moves by one character, or to either end; false when the caret stays.
    bool left();
    bool right();
    bool home();
    bool end();

    // What the field shows: the text with the provisional text at the caret, or one dot per character for
    // secure entry. `caret` receives the byte offset of the caret in what is returned (after the
    // provisional text), `markedStart` and `markedEnd` the provisional text's bytes.
    std::string display(bool secure, std::size_t* caret = nullptr, std::size_t* markedStart = nullptr,
                        std::size_t* markedEnd = nullptr) const;

    static int utf16Length(const std::string& utf8);
    static std::size_t characterCount(const std::string& utf8);
    // Only well-formed UTF-8 sequences are kept.
    static std::string sanitize(const std::string& utf8);
    // One "●" per character.
    static std::string dots(std::size_t count);

private:
    std::string m_text;
    std::size_t m_caret = 0;
    std::string m_marked;
    int m_maxLength = -1;
};

}  // namespace sg2d::extension
