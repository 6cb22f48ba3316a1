// The edited text: whole characters under the caret operations, the UTF-16 length limit, provisional text,
// secure display, and ill-formed bytes.
#include <gtest/gtest.h>

#include <functional>

#include "SGEditBoxText.h"

namespace sg2d::extension {
namespace {

// Each case starts from the same text, whose four characters take 1, 2, 3 and 4 bytes (10 in all),
// and checks the returned flag, the text and the caret as a byte offset. The && chains stop at the
// first operation that reports no change, so "home then backspace" returns false from the
// backspace while the home move still shows as caret 0.
TEST(EditBoxText, CaretOperationsWorkOnWholeCharacters) {
    struct Case {
        const char* name;
        // Returns whether the text or caret changed. For example, "left twice then delete" moves
        // the caret 10 to 6 to 3, and deleteForward removes the three bytes of 世, leaving the
        // caret at 3.
        std::function<bool(SGEditBoxText&)> op;
        bool changed;
        const char* text;
        std::size_t caret;
    };
    // Start: "aé世😀" with the caret at the end (1 + 2 + 3 + 4 bytes).
    const Case cases[] = {
        {"backspace removes the emoji", [](SGEditBoxText& t) { return t.deleteBackward(); }, true, "aé世", 6},
        {"left steps over four bytes", [](SGEditBoxText& t) { return t.left(); }, true, "aé世😀", 6},
        {"left twice then delete", [](SGEditBoxText& t) { return t.left() && t.left() && t.deleteForward(); }, true,
         "aé😀", 3},
        {"home then backspace does nothing", [](SGEditBoxText& t) { return t.home() && t.deleteBackward(); }, false,
         "aé世😀", 0},
        {"delete at the end does nothing", [](SGEditBoxText& t) { return t.deleteForward(); }, false, "aé世😀", 10},
        {"home, right, insert", [](SGEditBoxText& t) { return t.home() && t.right() && t.insert("Z"); }, true,
         "aZé世😀", 2},
        {"end at the end stays", [](SGEditBoxText& t) { return t.end(); }, false, "aé世😀", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SGEditBoxText t;
        // setText leaves the caret after the last byte, which is why an unchanged case expects a
        // caret of 10.
        t.setText("aé世😀");
        EXPECT_EQ(c.op(t), c.changed);
        EXPECT_EQ(t.text(), c.text);
        EXPECT_EQ(t.caret(), c.caret);
    }
}

// The limit counts UTF-16 units: a three-byte character counts 1 and a four-byte emoji counts 2.
// An insert that would pass the limit is refused whole, -1 means no limit, and 0 refuses any
// insert.
TEST(EditBoxText, LimitCountsUtf16Units) {
    struct Case {
        int limit;
        const char* start;
        const char* insert;
        bool accepted;
    };
    // Its 5000 units are far beyond every positive limit in the table, so only "no limit" can
    // accept it.
    static const std::string kLong(5000, 'x');
    const Case cases[] = {
        {15, "0123456789", "abcde", true},     // 15
        {15, "0123456789", "abcdef", false},   // 16
        {15, "0123456789abc", "😀", true},     // 13 + 2
        {15, "0123456789abcd", "😀", false},   // 14 + 2
        {15, "", "世界世界世界世界世界世界世界世", true},  // 15 characters of three bytes: 15 units
        {0, "", "a", false},
        {-1, "", kLong.c_str(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.start << " + " << c.insert);
        SGEditBoxText t;
        t.setText(c.start);
        // The limit is set after the start text, so only the insert is measured against it.
        t.setMaxLength(c.limit);
        EXPECT_EQ(t.insert(c.insert), c.accepted);
        // A refused insert keeps no part of itself. For example, "abcdef" with 10 units present
        // and limit 15 leaves "0123456789" rather than adding the five that would fit.
        EXPECT_EQ(t.text(), c.accepted ? std::string(c.start) + c.insert : std::string(c.start));
    }
    // A text longer than the limit (set by the program) can still be shortened.
    SGEditBoxText t;
    t.setText("0123456789");
    // The limit of 4 is below the 10 characters already present, yet deletion is still allowed and
    // reported as a change.
    t.setMaxLength(4);
    EXPECT_TRUE(t.deleteBackward());
    EXPECT_EQ(t.text(), "012345678");
}

// Marked text shows in display() at the caret but stays out of text(). start and end are byte
// offsets in the shown string: "a" is 1 byte and に is 3, giving 1..4, with the caret after the
// marked text.
TEST(EditBoxText, ProvisionalTextShowsAtTheCaretUntilCommitted) {
    SGEditBoxText t;
    t.setText("ab");
    t.left();
    t.setMarked("に");
    std::size_t caret = 0, start = 0, end = 0;
    EXPECT_EQ(t.display(false, &caret, &start, &end), "aにb");
    EXPECT_EQ(t.text(), "ab");
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 4u);
    EXPECT_EQ(caret, 4u);
    // Committing at the caret replaces the marked text and clears it.
    EXPECT_TRUE(t.insert("日"));
    EXPECT_EQ(t.text(), "a日b");
    EXPECT_TRUE(t.marked().empty());
    // Secure entry: one dot per character, whatever its bytes.
    EXPECT_EQ(t.display(true), "●●●");
}

TEST(EditBoxText, IllFormedBytesAreDropped) {
    // Every non-ASCII piece of this string is ill-formed, so sanitize keeps only a, b and c.
    const std::string bad = std::string("a") + "\xC3" + "b" + "\xED\xA0\x80" + "c" + "\xF0\x9F\x98" + "\xE0\x80\xAF";
    EXPECT_EQ(SGEditBoxText::sanitize(bad), "abc");
    SGEditBoxText t;
    // Input left empty by dropping ill-formed bytes counts as no change, and nothing is inserted.
    EXPECT_FALSE(t.insert("\xFF\xFE"));
    EXPECT_EQ(t.text(), "");
}

}  // namespace
}  // namespace sg2d::extension
