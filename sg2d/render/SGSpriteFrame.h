// A named image inside a texture sheet (rect, rotation, trim), and the process-wide cache of such frames
// loaded from sheet property lists. GL thread only.
#pragma once

#include <set>
#include <string>

#include "SGGeometry.h"
#include "SGObject.h"

namespace sg2d {

class SGDictionary;
class SGTexture2D;

// A sheet frame's rectangle, rotation flag, offset and original size, each held twice (points and
// pixels), plus either a texture pointer or a texture file name; there is no public constructor in
// this class, so frames come from the static create functions or from copyWithZone.
class SGSpriteFrame : public SGObject {
public:
    ~SGSpriteFrame() override;

    static SGSpriteFrame* createWithTexture(SGTexture2D* texture, const SGRect& rect);
    static SGSpriteFrame* createWithTextureFilename(const char* fileName, const SGRect& rect);
    static SGSpriteFrame* createWithTextureInPixels(SGTexture2D* texture, const SGRect& rect, bool rotated,
                                                    const SGPoint& offset, const SGSize& originalSize);
    static SGSpriteFrame* createWithTextureFilenameInPixels(const char* fileName, const SGRect& rect, bool rotated,
                                                            const SGPoint& offset, const SGSize& originalSize);
    bool initWithTexture(SGTexture2D* texture, const SGRect& rect);
    bool initWithTextureFilename(const char* fileName, const SGRect& rect);
    bool initWithTextureInPixels(SGTexture2D* texture, const SGRect& rect, bool rotated, const SGPoint& offset,
                                 const SGSize& originalSize);
    bool initWithTextureFilenameInPixels(const char* fileName, const SGRect& rect, bool rotated,
                                         const SGPoint& offset, const SGSize& originalSize);

    SGObject* copyWithZone(SGZone* zone) override;

    // The texture, or (without one) the named file from the texture cache, which the frame does not keep.
    SGTexture2D* getTexture();
    void setTexture(SGTexture2D* texture);
    const std::string& getTextureFileName() const { return m_textureFilename; }

    const SGRect& getRect() const { return m_rect; }
    void setRect(const SGRect& rect);
    const SGRect& getRectInPixels() const { return m_rectInPixels; }
    void setRectInPixels(const SGRect& rect);
    bool isRotated() const { return m_rotated; }
    // Only one field holds the rotation, so there is no pixel counterpart to keep in step.
    void setRotated(bool rotated) { m_rotated = rotated; }
    const SGPoint& getOffset() const { return m_offset; }
    void setOffset(const SGPoint& offset);
    const SGPoint& getOffsetInPixels() const { return m_offsetInPixels; }
    void setOffsetInPixels(const SGPoint& offset);
    const SGSize& getOriginalSize() const { return m_originalSize; }
    // A plain assignment that leaves m_originalSizeInPixels as it was; set that one separately
    // when both must agree.
    void setOriginalSize(const SGSize& size) { m_originalSize = size; }
    const SGSize& getOriginalSizeInPixels() const { return m_originalSizeInPixels; }
    // Likewise leaves m_originalSize untouched.
    void setOriginalSizeInPixels(const SGSize& size) { m_originalSizeInPixels = size; }

private:
    SGPoint m_offset;
    SGSize m_originalSize;
    SGRect m_rectInPixels;
    bool m_rotated = false;
    SGRect m_rect;
    SGPoint m_offsetInPixels;
    SGSize m_originalSizeInPixels;
    // A raw pointer that defaults to null; getTexture is the accessor that falls back to
    // m_textureFilename when it is null.
    SGTexture2D* m_texture = nullptr;
    // Returned by reference from getTextureFileName, so the reference is only good while the frame
    // lives.
    std::string m_textureFilename;
};

// The director's content scale factor (1 without a director).
float sgContentScale();

// Frames keyed by name, plus aliases and the set of property-list files already read, behind one
// shared instance.
class SGSpriteFrameCache : public SGObject {
public:
    static SGSpriteFrameCache* sharedSpriteFrameCache();
    // Pairs with sharedSpriteFrameCache for the process-wide instance.
    static void purgeSharedSpriteFrameCache();
    ~SGSpriteFrameCache() override;
    bool init();

    void addSpriteFramesWithFile(const char* plist);
    void addSpriteFramesWithFileAndTexture(const char* plist, SGTexture2D* texture);
    void addSpriteFramesWithFileAndTextureName(const char* plist, const char* textureFileName);
    void addSpriteFramesWithDictionary(SGDictionary* dictionary, SGTexture2D* texture);
    void addSpriteFrame(SGSpriteFrame* frame, const char* name);
    SGSpriteFrame* spriteFrameByName(const char* name);

    void removeSpriteFrames();
    void removeUnusedSpriteFrames();
    void removeSpriteFrameByName(const char* name);
    void removeSpriteFramesFromFile(const char* plist);
    void removeSpriteFramesFromDictionary(SGDictionary* dictionary);
    void removeSpriteFramesFromTexture(SGTexture2D* texture);

    // An exact string match against m_loadedFileNames, so the same sheet given by a different
    // spelling of its path counts as not loaded.
    bool isFileLoaded(const std::string& plist) const { return m_loadedFileNames.count(plist) != 0; }
    unsigned int frameCount() const;

private:
    // Private and defaulted, so outside code gets the cache only through sharedSpriteFrameCache.
    SGSpriteFrameCache() = default;

    // Both dictionaries default to null and are typed only by forward declaration here.
    SGDictionary* m_spriteFrames = nullptr;
    SGDictionary* m_spriteFramesAliases = nullptr;
    // A std::set, so a file name is recorded at most once however many times the same plist is
    // added.
    std::set<std::string> m_loadedFileNames;
};

}  // namespace sg2d
