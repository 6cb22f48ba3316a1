/*
 * Keeps one process-wide list of records, one per texture, each saying how that texture was made:
 * from an image file, from raw pixels, from text, or from an image object, along with its recorded
 * filter and wrap parameters. Each registration call finds or creates the texture's record, sets
 * its kind and overwrites the matching fields. While reloadAllTextures runs, the file, data and
 * string registrations do nothing, so rebuilding a texture cannot rewrite its own record. A record
 * owns its copied pixels and one retained image, and removeTexture deletes it.
 */
#include "SGReloadableTexture.h"

#include <algorithm>
#include <list>

#include "SGObject.h"
#include "sgMacros.h"

namespace sg2d {

namespace {

// A function-local static is built on first use, so registration works even from other static
// initialisers; lookups walk the list linearly.
std::list<ReloadableTexture*>& registry() {
    static std::list<ReloadableTexture*> records;
    return records;
}
// Set only for the span of reloadAllTextures and read by the add calls and isReloading.
bool s_reloading = false;

std::size_t dataBytes(TexturePixelFormat format, const SGSize& size) {
    const int bits = SGTexture2D::unpackBitsPerPixelOfFormat(format);
    // Gives 0 for a format with no known bit count or a size that is zero, negative or NaN (the
    // negated comparisons also reject NaN), so the copy in addDataTexture takes nothing.
    if (bits <= 0 || !(size.width > 0.f) || !(size.height > 0.f)) return 0;
    const auto w = static_cast<std::uint64_t>(size.width);
    const auto h = static_cast<std::uint64_t>(size.height);
    // Rounds bits up to whole bytes in 64-bit arithmetic: a 3 x 1 texture at 4 bits per pixel is
    // (12 + 7) / 8 = 2 bytes, and at 32 bits it is (96 + 7) / 8 = 12. Fractional sizes truncate,
    // so 2.9 counts as 2.
    return static_cast<std::size_t>((w * h * static_cast<std::uint64_t>(bits) + 7) / 8);
}

}  // namespace

ReloadableTexture::~ReloadableTexture() {
    // Only the image is released: the constructor merely stores the texture pointer and never
    // retains it.
    SG_SAFE_RELEASE(image);
}

ReloadableTexture* ReloadableTexture::find(SGTexture2D* texture) {
    for (ReloadableTexture* record : registry()) {
        // Matches by pointer identity; records are only created through findOrCreate, so each
        // texture has at most one.
        if (record->texture == texture) return record;
    }
    return nullptr;
}

ReloadableTexture* ReloadableTexture::findOrCreate(SGTexture2D* texture) {
    ReloadableTexture* record = find(texture);
    if (record == nullptr) {
        record = new ReloadableTexture(texture);
        registry().push_back(record);
    }
    return record;
}

void ReloadableTexture::addImageTexture(SGTexture2D* texture, const char* fullPath, int imageFormat) {
    // A null texture or a call made during a reload leaves the registry unchanged.
    if (s_reloading || texture == nullptr) return;
    ReloadableTexture* record = findOrCreate(texture);
    record->kind = kKindImageFile;
    record->fileName = fullPath != nullptr ? fullPath : "";
    record->imageFormat = imageFormat;
    // The pixel format is read from the texture as it stands at registration.
    record->pixelFormat = texture->getPixelFormat();
}

void ReloadableTexture::addDataTexture(SGTexture2D* texture, const void* data, TexturePixelFormat pixelFormat,
                                       const SGSize& contentSize) {
    if (s_reloading || texture == nullptr) return;
    ReloadableTexture* record = findOrCreate(texture);
    record->kind = kKindData;
    // A copy: registrants free or reuse their buffers right after registering.
    const std::size_t bytes = data != nullptr ? dataBytes(pixelFormat, contentSize) : 0;
    const auto* begin = static_cast<const std::uint8_t*>(data);
    // When data is null or its size works out to 0, the vector is emptied, so any pixels recorded
    // earlier are dropped.
    record->data.assign(begin, begin + bytes);
    record->pixelFormat = pixelFormat;
    record->contentSize = contentSize;
}

void ReloadableTexture::addStringTexture(SGTexture2D* texture, const char* text, const SGSize& dimensions,
                                         TextAlignment alignment, VerticalTextAlignment vAlignment,
                                         const char* fontName, float fontSize) {
    if (s_reloading || texture == nullptr) return;
    ReloadableTexture* record = findOrCreate(texture);
    record->kind = kKindString;
    record->text = text != nullptr ? text : "";
    record->fontName = fontName != nullptr ? fontName : "";
    record->fontSize = fontSize;
    record->dimensions = dimensions;
    record->alignment = alignment;
    record->vAlignment = vAlignment;
}

void ReloadableTexture::addImageObject(SGTexture2D* texture, SGObject* image) {
    // Unlike the file, data and string registrations, this one also records during a reload.
    if (texture == nullptr) return;
    ReloadableTexture* record = findOrCreate(texture);
    record->kind = kKindImage;
    // Retaining the new image before releasing the old one keeps the order safe; the equality
    // check skips a needless retain and release.
    if (image != record->image) {
        SG_SAFE_RETAIN(image);
        SG_SAFE_RELEASE(record->image);
        record->image = image;
    }
}

void ReloadableTexture::setTexParameters(SGTexture2D* texture, const TextureParams& params) {
    if (texture == nullptr) return;
    ReloadableTexture* record = findOrCreate(texture);
    // A zero field means "keep what is recorded", so a caller can change one filter without
    // restating the rest.
    if (params.minFilter != 0) record->texParams.minFilter = params.minFilter;
    if (params.magFilter != 0) record->texParams.magFilter = params.magFilter;
    if (params.wrapS != 0) record->texParams.wrapS = params.wrapS;
    if (params.wrapT != 0) record->texParams.wrapT = params.wrapT;
}

void ReloadableTexture::removeTexture(SGTexture2D* texture) {
    auto& records = registry();
    auto found = std::find_if(records.begin(), records.end(),
                              [texture](const ReloadableTexture* r) { return r->texture == texture; });
    if (found == records.end()) return;
    ReloadableTexture* record = *found;
    // The record is unlinked before it is deleted, so the list never holds a dangling pointer.
    records.erase(found);
    delete record;
}

void ReloadableTexture::reloadAllTextures() {
    s_reloading = true;
    // Every record is rebuilt first; only then, in a second pass, are the recorded parameters
    // applied to each texture.
    for (ReloadableTexture* record : registry()) record->reload();
    for (ReloadableTexture* record : registry()) {
        const TextureParams params = record->texParams;
        record->texture->setTexParameters(params);
    }
    s_reloading = false;
}

bool ReloadableTexture::isReloading() {
    return s_reloading;
}

std::size_t ReloadableTexture::count() {
    return registry().size();
}

}  // namespace sg2d
