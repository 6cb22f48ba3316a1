/*
 * Describes a rectangle of a texture, stored both in points and in pixels, with the two converted
 * through the director's content scale (1 when there is no director). A frame either retains its
 * texture or keeps a file name and asks the texture cache for it each time getTexture is called.
 * The shared cache maps names to frames and aliases to names, filling them from property-list
 * dictionaries in formats 0 to 3, and records loaded files so the same file is not read twice.
 * Removal calls clear or trim that record so a file can be loaded again.
 */
#include "SGSpriteFrame.h"

#include <cstdlib>
#include <vector>

#include "SGArray.h"
#include "SGDictionary.h"
#include "SGDirector.h"
#include "SGFileUtils.h"
#include "SGString.h"
#include "SGTexture2D.h"
#include "SGTextureCache.h"

namespace sg2d {

float sgContentScale() {
    // Without a director the scale is 1, so points and pixels are equal.
    return SGDirector::hasSharedDirector() ? SGDirector::sharedDirector()->getContentScaleFactor() : 1.f;
}

namespace {

SGRect scaled(const SGRect& r, float s) {
    // Scales every component: (10, 20, 30, 40) by 2 becomes (20, 40, 60, 80).
    return SGRect(r.origin.x * s, r.origin.y * s, r.size.width * s, r.size.height * s);
}
SGPoint scaled(const SGPoint& p, float s) { return SGPoint(p.x * s, p.y * s); }
SGSize scaled(const SGSize& z, float s) { return SGSize(z.width * s, z.height * s); }

template <class T, class Init>
T* makeAutoreleased(Init init) {
    auto* object = new T();
    if (init(object)) {
        object->autorelease();
        return object;
    }
    object->release();
    return nullptr;
}

}  // namespace

SGSpriteFrame::~SGSpriteFrame() {
    if (m_texture != nullptr) m_texture->release();
}

SGSpriteFrame* SGSpriteFrame::createWithTexture(SGTexture2D* texture, const SGRect& rect) {
    return makeAutoreleased<SGSpriteFrame>([&](SGSpriteFrame* f) { return f->initWithTexture(texture, rect); });
}
SGSpriteFrame* SGSpriteFrame::createWithTextureFilename(const char* fileName, const SGRect& rect) {
    return makeAutoreleased<SGSpriteFrame>([&](SGSpriteFrame* f) { return f->initWithTextureFilename(fileName, rect); });
}
SGSpriteFrame* SGSpriteFrame::createWithTextureInPixels(SGTexture2D* texture, const SGRect& rect, bool rotated,
                                                        const SGPoint& offset, const SGSize& originalSize) {
    return makeAutoreleased<SGSpriteFrame>(
        [&](SGSpriteFrame* f) { return f->initWithTextureInPixels(texture, rect, rotated, offset, originalSize); });
}
SGSpriteFrame* SGSpriteFrame::createWithTextureFilenameInPixels(const char* fileName, const SGRect& rect, bool rotated,
                                                                const SGPoint& offset, const SGSize& originalSize) {
    return makeAutoreleased<SGSpriteFrame>([&](SGSpriteFrame* f) {
        return f->initWithTextureFilenameInPixels(fileName, rect, rotated, offset, originalSize);
    });
}

bool SGSpriteFrame::initWithTexture(SGTexture2D* texture, const SGRect& rect) {
    // Input is in points and goes on in pixels, unrotated, with no offset and an original size
    // equal to the rect: at scale 2 a 32 by 32 rect becomes 64 by 64.
    const SGRect pixels = scaled(rect, sgContentScale());
    return initWithTextureInPixels(texture, pixels, false, SGPoint(0, 0), pixels.size);
}

bool SGSpriteFrame::initWithTextureFilename(const char* fileName, const SGRect& rect) {
    const SGRect pixels = scaled(rect, sgContentScale());
    return initWithTextureFilenameInPixels(fileName, pixels, false, SGPoint(0, 0), pixels.size);
}

bool SGSpriteFrame::initWithTextureInPixels(SGTexture2D* texture, const SGRect& rect, bool rotated,
                                            const SGPoint& offset, const SGSize& originalSize) {
    setTexture(texture);
    // Pixel values are stored as given and point values derived by dividing by the scale; this
    // always reports success.
    const float s = sgContentScale();
    m_rectInPixels = rect;
    m_rect = scaled(rect, 1.f / s);
    m_offsetInPixels = offset;
    m_offset = scaled(offset, 1.f / s);
    m_originalSizeInPixels = originalSize;
    m_originalSize = scaled(originalSize, 1.f / s);
    m_rotated = rotated;
    return true;
}

bool SGSpriteFrame::initWithTextureFilenameInPixels(const char* fileName, const SGRect& rect, bool rotated,
                                                    const SGPoint& offset, const SGSize& originalSize) {
    // Any held texture is dropped so getTexture goes through the file name; a null name becomes an
    // empty one, and then getTexture returns null.
    setTexture(nullptr);
    m_textureFilename = fileName != nullptr ? fileName : "";
    return initWithTextureInPixels(nullptr, rect, rotated, offset, originalSize);
}

SGObject* SGSpriteFrame::copyWithZone(SGZone*) {
    auto* copy = new SGSpriteFrame();
    // Copies the pixel values and file name, then shares the same texture; the copy comes back
    // from new, not autoreleased.
    copy->initWithTextureFilenameInPixels(m_textureFilename.c_str(), m_rectInPixels, m_rotated, m_offsetInPixels,
                                          m_originalSizeInPixels);
    copy->setTexture(m_texture);
    return copy;
}

SGTexture2D* SGSpriteFrame::getTexture() {
    if (m_texture != nullptr) return m_texture;
    // The looked-up texture is not stored, so each call asks the texture cache again.
    if (!m_textureFilename.empty()) return SGTextureCache::sharedTextureCache()->addImage(m_textureFilename.c_str());
    return nullptr;
}

void SGSpriteFrame::setTexture(SGTexture2D* texture) {
    if (texture == m_texture) return;
    // The new texture is retained before the old one is released, and setting the same pointer
    // returns early, so a texture held only by this frame is not freed while being set.
    if (texture != nullptr) texture->retain();
    if (m_texture != nullptr) m_texture->release();
    m_texture = texture;
}

void SGSpriteFrame::setRect(const SGRect& rect) {
    // Each setter stores its value and rederives the other unit with the current scale, keeping
    // the pair in step.
    m_rect = rect;
    m_rectInPixels = scaled(rect, sgContentScale());
}
void SGSpriteFrame::setRectInPixels(const SGRect& rect) {
    m_rectInPixels = rect;
    m_rect = scaled(rect, 1.f / sgContentScale());
}
void SGSpriteFrame::setOffset(const SGPoint& offset) {
    m_offset = offset;
    m_offsetInPixels = scaled(offset, sgContentScale());
}
void SGSpriteFrame::setOffsetInPixels(const SGPoint& offset) {
    m_offsetInPixels = offset;
    m_offset = scaled(offset, 1.f / sgContentScale());
}

// ---- cache ----

namespace {
SGSpriteFrameCache* s_sharedFrameCache = nullptr;
}

SGSpriteFrameCache* SGSpriteFrameCache::sharedSpriteFrameCache() {
    // Created on first use; every caller shares this one instance.
    if (s_sharedFrameCache == nullptr) {
        s_sharedFrameCache = new SGSpriteFrameCache();
        s_sharedFrameCache->init();
    }
    return s_sharedFrameCache;
}

void SGSpriteFrameCache::purgeSharedSpriteFrameCache() {
    // The next sharedSpriteFrameCache call builds a fresh, empty cache.
    if (s_sharedFrameCache != nullptr) s_sharedFrameCache->release();
    s_sharedFrameCache = nullptr;
}

SGSpriteFrameCache::~SGSpriteFrameCache() {
    if (m_spriteFrames != nullptr) m_spriteFrames->release();
    if (m_spriteFramesAliases != nullptr) m_spriteFramesAliases->release();
}

bool SGSpriteFrameCache::init() {
    // One dictionary maps frame names to frames, the other maps aliases to frame names.
    m_spriteFrames = new SGDictionary();
    m_spriteFramesAliases = new SGDictionary();
    m_loadedFileNames.clear();
    return true;
}

unsigned int SGSpriteFrameCache::frameCount() const { return m_spriteFrames->count(); }

void SGSpriteFrameCache::addSpriteFramesWithFile(const char* plist) {
    // The loaded record is keyed by the name as given, not by its full path.
    if (plist == nullptr || isFileLoaded(plist)) return;
    const std::string fullPath = SGFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    SGDictionary* dict = SGDictionary::createWithContentsOfFileThreadSafe(fullPath.c_str());
    if (dict == nullptr) return;
    std::string texturePath;
    if (auto* metadata = dynamic_cast<SGDictionary*>(dict->objectForKey("metadata"))) {
        texturePath = metadata->valueForKey("textureFileName")->getString();
    }
    // A texture named in metadata is resolved relative to the property list; otherwise the list's
    // own name with its extension swapped for png is used.
    if (!texturePath.empty()) {
        texturePath = SGFileUtils::sharedFileUtils()->fullPathFromRelativeFile(texturePath.c_str(), plist);
    } else {
        texturePath = plist;
        const std::size_t dot = texturePath.rfind('.');
        const std::size_t slash = texturePath.rfind('/');
        // Only a dot after the last slash is an extension: ui/hud.plist becomes ui/hud.png, while
        // dir.v2/atlas becomes dir.v2/atlas.png.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) texturePath.erase(dot);
        texturePath += ".png";
    }
    SGTexture2D* texture = SGTextureCache::sharedTextureCache()->addImage(texturePath.c_str());
    // The file counts as loaded only when a texture was found; the dictionary is released either
    // way.
    if (texture != nullptr) {
        addSpriteFramesWithDictionary(dict, texture);
        m_loadedFileNames.insert(plist);
    }
    dict->release();
}

void SGSpriteFrameCache::addSpriteFramesWithFileAndTexture(const char* plist, SGTexture2D* texture) {
    if (plist == nullptr || isFileLoaded(plist)) return;
    const std::string fullPath = SGFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    SGDictionary* dict = SGDictionary::createWithContentsOfFileThreadSafe(fullPath.c_str());
    if (dict == nullptr) return;
    // The given texture is used as is; any texture named in the file's metadata is ignored.
    addSpriteFramesWithDictionary(dict, texture);
    m_loadedFileNames.insert(plist);
    dict->release();
}

void SGSpriteFrameCache::addSpriteFramesWithFileAndTextureName(const char* plist, const char* textureFileName) {
    if (textureFileName == nullptr) return;
    // A null name or an image that cannot be loaded adds nothing.
    SGTexture2D* texture = SGTextureCache::sharedTextureCache()->addImage(textureFileName);
    if (texture != nullptr) addSpriteFramesWithFileAndTexture(plist, texture);
}

void SGSpriteFrameCache::addSpriteFramesWithDictionary(SGDictionary* dictionary, SGTexture2D* texture) {
    if (dictionary == nullptr) return;
    auto* metadata = dynamic_cast<SGDictionary*>(dictionary->objectForKey("metadata"));
    // A "frames" entry of another type adds nothing.
    auto* frames = dynamic_cast<SGDictionary*>(dictionary->objectForKey("frames"));
    if (frames == nullptr) return;
    // No metadata means format 0; a format outside 0 to 3 adds nothing at all.
    const int format = metadata != nullptr ? metadata->valueForKey("format")->intValue() : 0;
    if (format < 0 || format > 3) return;

    SGDictElement* element = nullptr;
    SGDICT_FOREACH(frames, element) {
        auto* frameDict = dynamic_cast<SGDictionary*>(element->getObject());
        if (frameDict == nullptr) continue;
        const std::string name = element->getStrKey();
        // A name already in the cache keeps its existing frame, so the first file to define it
        // wins.
        if (m_spriteFrames->objectForKey(name) != nullptr) continue;

        SGRect rect;
        SGPoint offset;
        SGSize original;
        bool rotated = false;
        if (format == 0) {
            rect = SGRect(frameDict->valueForKey("x")->floatValue(), frameDict->valueForKey("y")->floatValue(),
                          frameDict->valueForKey("width")->floatValue(), frameDict->valueForKey("height")->floatValue());
            offset = SGPoint(frameDict->valueForKey("offsetX")->floatValue(),
                             frameDict->valueForKey("offsetY")->floatValue());
            // Format 0 gives every field as a number; the original size is taken as a whole
            // positive value.
            original = SGSize(float(std::abs(frameDict->valueForKey("originalWidth")->intValue())),
                              float(std::abs(frameDict->valueForKey("originalHeight")->intValue())));
        } else if (format == 1 || format == 2) {
            // Formats 1 and 2 give rectangles and points as strings, and only format 2 carries a
            // rotation flag.
            rect = sgRectFromString(frameDict->valueForKey("frame")->getCString());
            if (format == 2) rotated = frameDict->valueForKey("rotated")->boolValue();
            offset = sgPointFromString(frameDict->valueForKey("offset")->getCString());
            original = sgSizeFromString(frameDict->valueForKey("sourceSize")->getCString());
        } else {
            const SGSize spriteSize = sgSizeFromString(frameDict->valueForKey("spriteSize")->getCString());
            offset = sgPointFromString(frameDict->valueForKey("spriteOffset")->getCString());
            original = sgSizeFromString(frameDict->valueForKey("spriteSourceSize")->getCString());
            const SGRect textureRect = sgRectFromString(frameDict->valueForKey("textureRect")->getCString());
            rotated = frameDict->valueForKey("textureRotated")->boolValue();
            // Format 3 takes the origin from textureRect but the size from spriteSize.
            rect = SGRect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height);
            if (auto* aliases = dynamic_cast<SGArray*>(frameDict->objectForKey("aliases"))) {
                // One string holding the frame name is shared by all of its aliases; an alias
                // given again later points at the later frame.
                SGString* frameName = SGString::create(name);
                for (unsigned int i = 0; i < aliases->count(); ++i) {
                    auto* alias = dynamic_cast<SGString*>(aliases->objectAtIndex(i));
                    if (alias == nullptr) continue;
                    m_spriteFramesAliases->setObject(frameName, alias->getString());
                }
            }
        }
        auto* frame = new SGSpriteFrame();
        frame->initWithTextureInPixels(texture, rect, rotated, offset, original);
        m_spriteFrames->setObject(frame, name);
        // Balances the new above once the frame has been stored.
        frame->release();
    }
}

void SGSpriteFrameCache::addSpriteFrame(SGSpriteFrame* frame, const char* name) {
    if (frame == nullptr || name == nullptr) return;
    // Replaces any frame already under this name, unlike loading from a dictionary.
    m_spriteFrames->setObject(frame, name);
}

SGSpriteFrame* SGSpriteFrameCache::spriteFrameByName(const char* name) {
    if (name == nullptr) return nullptr;
    // A direct name is tried first, then the name is treated as an alias and resolved to a frame
    // name.
    if (auto* frame = dynamic_cast<SGSpriteFrame*>(m_spriteFrames->objectForKey(name))) return frame;
    auto* key = dynamic_cast<SGString*>(m_spriteFramesAliases->objectForKey(name));
    if (key == nullptr) return nullptr;
    return dynamic_cast<SGSpriteFrame*>(m_spriteFrames->objectForKey(key->getString()));
}

void SGSpriteFrameCache::removeSpriteFrames() {
    m_spriteFrames->removeAllObjects();
    m_spriteFramesAliases->removeAllObjects();
    m_loadedFileNames.clear();
}

void SGSpriteFrameCache::removeUnusedSpriteFrames() {
    std::vector<std::string> unused;
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_spriteFrames, element) {
        // Frames whose retain count is exactly 1 are gathered first and removed afterwards, so the
        // dictionary is not changed while it is walked.
        if (element->getObject()->retainCount() == 1) unused.emplace_back(element->getStrKey());
    }
    for (const std::string& name : unused) m_spriteFrames->removeObjectForKey(name);
    // Once any frame is gone, every file may be loaded again to restore it.
    if (!unused.empty()) m_loadedFileNames.clear();
}

void SGSpriteFrameCache::removeSpriteFrameByName(const char* name) {
    if (name == nullptr) return;
    // An alias resolves to its frame name, and the frame is removed under that name.
    if (auto* key = dynamic_cast<SGString*>(m_spriteFramesAliases->objectForKey(name))) {
        const std::string frameName = key->getString();
        m_spriteFrames->removeObjectForKey(frameName);
        m_spriteFramesAliases->removeObjectForKey(frameName);
    } else {
        m_spriteFrames->removeObjectForKey(name);
    }
    // The loaded record is cleared so files can be read again to restore the frame.
    m_loadedFileNames.clear();
}

void SGSpriteFrameCache::removeSpriteFramesFromFile(const char* plist) {
    if (plist == nullptr) return;
    const std::string fullPath = SGFileUtils::sharedFileUtils()->fullPathForFilename(plist);
    // The file is read again to learn which frame names it lists.
    SGDictionary* dict = SGDictionary::createWithContentsOfFileThreadSafe(fullPath.c_str());
    if (dict == nullptr) return;
    removeSpriteFramesFromDictionary(dict);
    // Only this file leaves the loaded record, under the name as given.
    m_loadedFileNames.erase(plist);
    dict->release();
}

void SGSpriteFrameCache::removeSpriteFramesFromDictionary(SGDictionary* dictionary) {
    auto* frames = dictionary != nullptr ? dynamic_cast<SGDictionary*>(dictionary->objectForKey("frames")) : nullptr;
    if (frames == nullptr) return;
    std::vector<std::string> names;
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(frames, element) {
        // Only names present in the cache are collected, and removal happens after the walk.
        if (m_spriteFrames->objectForKey(element->getStrKey()) != nullptr) names.emplace_back(element->getStrKey());
    }
    for (const std::string& name : names) m_spriteFrames->removeObjectForKey(name);
}

void SGSpriteFrameCache::removeSpriteFramesFromTexture(SGTexture2D* texture) {
    std::vector<std::string> names;
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_spriteFrames, element) {
        auto* frame = static_cast<SGSpriteFrame*>(element->getObject());
        // Compared through getTexture, so frames holding only a file name are looked up in the
        // texture cache and match when it returns this same texture.
        if (frame->getTexture() == texture) names.emplace_back(element->getStrKey());
    }
    for (const std::string& name : names) m_spriteFrames->removeObjectForKey(name);
}

}  // namespace sg2d
