// libFuzzer target: the sheet, animation and character-map readers on containers of any shape. The bytes
// build a property-list tree from the keys these readers know, with values of every type.
#include <cstdint>
#include <string>

#include "SGAnimation.h"
#include "SGArray.h"
#include "SGAutoreleasePool.h"
#include "SGDictionary.h"
#include "SGLabelAtlas.h"
#include "SGSpriteFrame.h"
#include "SGString.h"

namespace {

// Keys are drawn from this table for most key bytes. It mixes sheet, animation and character-map
// keys with "a" and "b", so the readers meet known keys holding values of the wrong type or shape.
const char* const kKeys[] = {"frames", "metadata", "format", "textureFileName", "aliases", "x", "y", "width",
                             "height", "offsetX", "offsetY", "originalWidth", "originalHeight", "frame", "offset",
                             "sourceSize", "rotated", "spriteSize", "spriteOffset", "spriteSourceSize",
                             "textureRect", "textureRotated", "animations", "properties", "spritesheets", "delay",
                             "loops", "restoreOriginalFrame", "spriteframe", "delayUnits", "notification",
                             "delayPerUnit", "textureFilename", "itemWidth", "itemHeight", "firstChar", "a", "b"};
// Texts for case 0 of value(). They include malformed brace forms, an empty string, "nan", and
// numbers past the float range (1e39) and the 32-bit int range (99999999999).
const char* const kValues[] = {"0", "1", "2", "3", "-64", "true", "{{2,4},{100,100}}", "{30,40}", "{5,-3}", "{",
                               "{{,}}", "nan", "1e39", "a", "b", "", "99999999999", "0.1"};

// Walks the input once, front to back. Past the end, next() yields 0, so every count and kind
// drops to 0 and the builders end without reading beyond `size`.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t next() { return empty() ? 0 : m_data[m_pos++]; }
    std::string text() {
        // Gives a length of 0 to 11. The loop stops early when the input runs out, so the string
        // can be shorter than the length byte says.
        const std::uint8_t length = next() % 12;
        std::string out;
        for (std::uint8_t i = 0; i < length && !empty(); ++i) out += char(next());
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Declared ahead because dictionary() and value() recurse into each other.
sg2d::SGObject* value(Reader& in, int depth);

sg2d::SGDictionary* dictionary(Reader& in, int depth) {
    sg2d::SGDictionary* dict = sg2d::SGDictionary::create();
    // Gives 0 to 5 entries. The loop also stops as soon as the input is exhausted.
    const int count = in.next() % 6;
    for (int i = 0; i < count && !in.empty(); ++i) {
        const std::uint8_t pick = in.next();
        // Key bytes 0 to 199 pick a known key; for example, 40 % 38 = 2 gives "format". Bytes 200
        // to 255 read a free-form key from the input, which may be empty.
        const std::string key = pick < 200 ? kKeys[pick % (sizeof kKeys / sizeof kKeys[0])] : in.text();
        dict->setObject(value(in, depth + 1), key);
    }
    return dict;
}

sg2d::SGObject* value(Reader& in, int depth) {
    // Beyond depth 4, only the two string kinds can be picked, which bounds the nesting. A
    // dictionary reached through `default` keeps its parent's depth, and its entries go one level
    // deeper.
    const std::uint8_t kind = in.next() % (depth > 4 ? 2 : 4);
    switch (kind) {
        case 0: return sg2d::SGString::create(kValues[in.next() % (sizeof kValues / sizeof kValues[0])]);
        case 1: return sg2d::SGString::create(in.text());
        case 2: {
            sg2d::SGArray* array = sg2d::SGArray::create();
            // An array holds 0 to 4 elements, each one level deeper.
            const int count = in.next() % 5;
            for (int i = 0; i < count && !in.empty(); ++i) array->addObject(value(in, depth + 1));
            return array;
        }
        default: return dictionary(in, depth);
    }
}

}  // namespace

// Each input runs inside its own autorelease pool and ends by purging both shared caches, so
// frames and animations from one run cannot affect the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    // The pool pushed here collects the autoreleased containers built below; it is popped once
    // every reader has finished with `root`.
    sg2d::SGPoolManager::sharedPoolManager()->push();
    sg2d::SGDictionary* root = dictionary(in, 0);
    sg2d::SGSpriteFrameCache* frames = sg2d::SGSpriteFrameCache::sharedSpriteFrameCache();
    // The same tree is passed in turn to the sheet reader, the animation reader, the frame-removal
    // path and the character-map reader.
    frames->addSpriteFramesWithDictionary(root, nullptr);
    // Sheets named by the data are looked up beside a file that does not exist.
    sg2d::SGAnimationCache::sharedAnimationCache()->addAnimationsWithDictionary(root, "/nonexistent/fuzz.plist");
    // Removal parses the same dictionary again, so malformed entries reach the removal code as
    // well as the loader.
    frames->removeSpriteFramesFromDictionary(root);
    sg2d::SGCharMapInfo info;
    // A character-map read that reports success must give positive item sizes. Otherwise the trap
    // turns the bad result into a crash the fuzzer records.
    if (sg2d::sgReadCharMap(root, &info) && (info.itemWidth <= 0 || info.itemHeight <= 0)) __builtin_trap();
    // The pool is popped before the caches are purged.
    sg2d::SGPoolManager::sharedPoolManager()->pop();
    sg2d::SGAnimationCache::purgeSharedAnimationCache();
    sg2d::SGSpriteFrameCache::purgeSharedSpriteFrameCache();
    return 0;
}
