// libFuzzer target: the edited text under arbitrary bytes (typed, pasted or composed text from outside) and
// editing operations. The text stays well-formed UTF-8, the caret on a character boundary, the limit kept.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SGEditBoxText.h"

using sg2d::extension::SGEditBoxText;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    SGEditBoxText text;
    const int limit = data[0] < 200 ? data[0] % 40 : -1;
    text.setMaxLength(limit);
    std::size_t i = 1;
    while (i < size) {
        const std::uint8_t op = data[i++];
        const std::size_t take = std::min<std::size_t>(op >> 3, size - i);
        const std::string bytes(reinterpret_cast<const char*>(data + i), take);
        switch (op & 7) {
            case 0: text.insert(bytes), i += take; break;
            case 1: text.setMarked(bytes), i += take; break;
            case 2: text.deleteBackward(); break;
            case 3: text.deleteForward(); break;
            case 4: text.left(); break;
            case 5: text.right(); break;
            case 6: text.home(); break;
            default: text.end(); break;
        }
        const std::string& t = text.text();
        if (SGEditBoxText::sanitize(t) != t) std::abort();
        if (text.caret() > t.size()) std::abort();
        if (text.caret() < t.size() && (static_cast<unsigned char>(t[text.caret()]) & 0xC0) == 0x80) std::abort();
        if (limit >= 0 && SGEditBoxText::utf16Length(t) > limit) std::abort();
        std::size_t caret = 0, start = 0, end = 0;
        const std::string shown = text.display(true, &caret, &start, &end);
        if (!(start <= end && end == caret && caret <= shown.size())) std::abort();
    }
    return 0;
}
