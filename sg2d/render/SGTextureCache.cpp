/*
 * Keeps loaded textures in a dictionary keyed by full path, loading them either at once on the
 * calling thread or through one loader thread. Synchronous adds resolve the path, return a cached
 * texture, or decode the file and store the texture. Asynchronous adds retain the target and queue
 * a request under m_requestMutex; the loader thread decodes the image and posts the result under
 * m_loadedMutex; a scheduler callback on the GL thread then builds one texture per tick and calls
 * the target. m_pendingCount, kept only on the GL thread, decides when that callback is scheduled
 * and unscheduled. stopAsyncLoader joins the thread and drops everything left in both queues.
 */
#include "SGTextureCache.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "SGDictionary.h"
#include "SGDirector.h"
#include "SGFileUtils.h"
#include "SGImage.h"
#include "SGReloadableTexture.h"
#include "SGScheduler.h"
#include "SGTexture2D.h"
#include "sgLog.h"
#include "sgMacros.h"

namespace sg2d {

namespace {

// purgeSharedTextureCache sets this to null before releasing the cache, so the next
// sharedTextureCache call builds a new one.
SGTextureCache* s_sharedTextureCache = nullptr;

std::string lowerCase(const std::string& text) {
    std::string out = text;
    // The characters are passed to tolower as unsigned char, so bytes above 127 are never given as
    // negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool contains(const std::string& text, const char* part) {
    // Matches the text anywhere in the path, not only as a suffix.
    return text.find(part) != std::string::npos;
}

// The synchronous path tests the lower-case path; the loader thread tests the path as written.
SGImage::ImageFormat formatForLowerCasePath(const std::string& lower) {
    // The order decides mixed paths: one holding both ".png" and ".jpg" counts as PNG, and ".tif"
    // also covers ".tiff".
    if (contains(lower, ".png")) return SGImage::kImageFormatPng;
    if (contains(lower, ".jpg") || contains(lower, ".jpeg")) return SGImage::kImageFormatJpg;
    if (contains(lower, ".tif")) return SGImage::kImageFormatTiff;
    if (contains(lower, ".webp")) return SGImage::kImageFormatWebp;
    return SGImage::kImageFormatUnknown;
}

bool formatForAsyncPath(const std::string& path, SGImage::ImageFormat* format) {
    // Tested on the path as written, in exact-case pairs; a false result makes the loader post the
    // request as dropped.
    if (contains(path, ".jpg") || contains(path, ".jpeg")) {
        *format = SGImage::kImageFormatJpg;
    } else if (contains(path, ".png") || contains(path, ".PNG")) {
        *format = SGImage::kImageFormatPng;
    } else if (contains(path, ".tiff") || contains(path, ".TIFF")) {
        *format = SGImage::kImageFormatTiff;
    } else if (contains(path, ".webp") || contains(path, ".WEBP")) {
        *format = SGImage::kImageFormatWebp;
    } else {
        return false;
    }
    return true;
}

}  // namespace

SGTextureCache* SGTextureCache::sharedTextureCache() {
    // Created on first use and kept until purgeSharedTextureCache.
    if (s_sharedTextureCache == nullptr) s_sharedTextureCache = new SGTextureCache();
    return s_sharedTextureCache;
}

void SGTextureCache::purgeSharedTextureCache() {
    if (s_sharedTextureCache == nullptr) return;
    SGTextureCache* cache = s_sharedTextureCache;
    s_sharedTextureCache = nullptr;
    // The scheduler may still hold the cache for its deliveries; the loader ends here all the same.
    cache->stopAsyncLoader();
    cache->release();
}

SGTextureCache::SGTextureCache() : m_pTextures(new SGDictionary()) {}

SGTextureCache::~SGTextureCache() {
    stopAsyncLoader();
    SG_SAFE_RELEASE(m_pTextures);
}

// A null path gives an empty key, which every caller treats as failure.
std::string SGTextureCache::fullPathForKey(const char* path) {
    if (path == nullptr) return std::string();
    return SGFileUtils::sharedFileUtils()->fullPathForFilename(path);
}

// Returns a cached texture when there is one. Otherwise it sends ".pvr" and ".pkm" paths to their
// own loaders and decodes the rest. The returned texture is owned by the dictionary and is not
// autoreleased; on failure the texture's only reference is dropped and null returned.
SGTexture2D* SGTextureCache::addImage(const char* path) {
    const std::string key = fullPathForKey(path);
    if (key.empty()) return nullptr;
    if (auto* texture = static_cast<SGTexture2D*>(m_pTextures->objectForKey(key))) return texture;

    const std::string lower = lowerCase(key);
    if (contains(lower, ".pvr")) return addPVRImage(key.c_str());
    if (contains(lower, ".pkm")) return addETCImage(key.c_str());

    const SGImage::ImageFormat format = formatForLowerCasePath(lower);
    auto* image = new SGImage();
    SGTexture2D* result = nullptr;
    if (image->initWithImageFile(key.c_str(), format)) {
        auto* texture = new SGTexture2D();
        if (texture->initWithImage(image)) {
            // Recorded with its path and format for reloading.
            ReloadableTexture::addImageTexture(texture, key.c_str(), format);
            m_pTextures->setObject(texture, key);
            result = texture;
        } else {
            sgLog("texture cache: %s did not become a texture", key.c_str());
        }
        texture->release();  // the dictionary holds the one reference that stays
    } else {
        sgLog("texture cache: cannot decode %s: %s", key.c_str(), image->getLastError().c_str());
    }
    image->release();
    return result;
}

// Stored under its full path, recorded for reloading as raw data, and autoreleased after the
// dictionary takes its reference.
SGTexture2D* SGTextureCache::addPVRImage(const char* path) {
    const std::string key = fullPathForKey(path);
    if (key.empty()) return nullptr;
    if (auto* texture = static_cast<SGTexture2D*>(m_pTextures->objectForKey(key))) return texture;
    auto* texture = new SGTexture2D();
    if (!texture->initWithPVRFile(key.c_str())) {
        texture->release();
        return nullptr;
    }
    ReloadableTexture::addImageTexture(texture, key.c_str(), SGImage::kImageFormatRawData);
    m_pTextures->setObject(texture, key);
    texture->autorelease();
    return texture;
}

// Stored and autoreleased like a PVR texture, but not recorded with ReloadableTexture.
SGTexture2D* SGTextureCache::addETCImage(const char* path) {
    const std::string key = fullPathForKey(path);
    if (key.empty()) return nullptr;
    if (auto* texture = static_cast<SGTexture2D*>(m_pTextures->objectForKey(key))) return texture;
    auto* texture = new SGTexture2D();
    if (!texture->initWithETCFile(key.c_str())) {
        texture->release();
        return nullptr;
    }
    m_pTextures->setObject(texture, key);
    texture->autorelease();
    return texture;
}

// Without a key, the texture is not cached and is returned still holding the reference from new.
// With a key, it is stored and autoreleased. The image is recorded for reloading even when the
// texture came from the cache.
SGTexture2D* SGTextureCache::addUIImage(SGImage* image, const char* key) {
    std::string fullPath;
    SGTexture2D* texture = nullptr;
    if (key != nullptr) {
        fullPath = fullPathForKey(key);
        texture = static_cast<SGTexture2D*>(m_pTextures->objectForKey(fullPath));
    }
    if (texture == nullptr) {
        texture = new SGTexture2D();
        texture->initWithImage(image);
        if (key != nullptr) {
            m_pTextures->setObject(texture, fullPath);
            texture->autorelease();
        }
    }
    ReloadableTexture::addImageObject(texture, image);
    return texture;
}

SGTexture2D* SGTextureCache::textureForKey(const char* key) {
    if (key == nullptr) return nullptr;
    // The key is resolved first, so a short name and its full path find the same entry.
    return static_cast<SGTexture2D*>(m_pTextures->objectForKey(fullPathForKey(key)));
}

// A path that is not cached is loaded as new. A cached one is decoded as PNG, whatever its
// extension, into the existing texture.
bool SGTextureCache::reloadTexture(const char* fileName) {
    const std::string key = fullPathForKey(fileName);
    if (key.empty()) return false;
    auto* texture = static_cast<SGTexture2D*>(m_pTextures->objectForKey(key));
    if (texture == nullptr) return addImage(key.c_str()) != nullptr;
    auto* image = new SGImage();
    bool ok = image->initWithImageFile(key.c_str(), SGImage::kImageFormatPng);
    if (ok) ok = texture->initWithImage(image);
    image->release();
    return ok;
}

void SGTextureCache::removeAllTextures() {
    // Textures still retained elsewhere stay alive and lose only their cache entry.
    m_pTextures->removeAllObjects();
}

void SGTextureCache::removeUnusedTextures() {
    if (m_pTextures->count() == 0) return;
    std::vector<std::string> unused;
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_pTextures, element) {
        // A retain count of 1 means only the dictionary holds the texture; the keys are removed
        // after the walk, not during it.
        if (element->getObject()->retainCount() == 1) unused.emplace_back(element->getStrKey());
    }
    for (const std::string& key : unused) m_pTextures->removeObjectForKey(key);
}

void SGTextureCache::removeTexture(SGTexture2D* texture) {
    if (texture == nullptr) return;
    std::vector<std::string> keys;
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_pTextures, element) {
        // One texture can sit under several keys; all of them are removed.
        if (element->getObject() == texture) keys.emplace_back(element->getStrKey());
    }
    for (const std::string& key : keys) m_pTextures->removeObjectForKey(key);
}

void SGTextureCache::removeTextureForKey(const char* key) {
    if (key == nullptr) return;
    m_pTextures->removeObjectForKey(fullPathForKey(key));
}

SGDictionary* SGTextureCache::snapshotTextures() {
    // An autoreleased dictionary that holds the same texture objects under the same keys.
    auto* snapshot = SGDictionary::create();
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_pTextures, element) {
        snapshot->setObject(element->getObject(), element->getStrKey());
    }
    return snapshot;
}

void SGTextureCache::dumpCachedTextureInfo() {
    SGDictElement* element = nullptr;
    SGDICT_FOREACH(m_pTextures, element) {
        (void)element;
    }
}

std::string SGTextureCache::description() const {
    char text[64];
    // snprintf truncates to the 64-byte buffer.
    std::snprintf(text, sizeof text, "<SGTextureCache | Number of textures = %u>", m_pTextures->count());
    return text;
}

unsigned int SGTextureCache::count() const {
    return m_pTextures->count();
}

// ---------------------------------------------------------------------------------------------------------
// Asynchronous loading

void SGTextureCache::addImageAsync(const char* path, SGObject* target, SGTextureLoadedSelector selector) {
    const std::string key = fullPathForKey(path);
    if (key.empty()) return;
    // A cached texture is handed to the target at once, within this call.
    if (auto* texture = static_cast<SGTexture2D*>(m_pTextures->objectForKey(key))) {
        if (target != nullptr && selector != nullptr) (target->*selector)(texture);
        return;
    }
    // A name the search paths do not resolve comes back as it was; the loader thread would try to resolve
    // it again through the file utilities' cache, which this thread writes. It cannot be found: refused here.
    if (!SGFileUtils::sharedFileUtils()->isAbsolutePath(key)) {
        sgLog("texture cache: no file %s to load asynchronously", key.c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        // The thread starts lazily; after stopAsyncLoader has joined it, it is no longer joinable,
        // so a later request starts a new one.
        if (!m_loader.joinable()) {
            m_quit = false;
            m_loader = std::thread(&SGTextureCache::loaderThreadMain, this);
        }
    }
    // The delivery callback is scheduled when the first request becomes pending and runs on each
    // scheduler tick.
    if (m_pendingCount == 0) {
        SGDirector::sharedDirector()->getScheduler()->scheduleSelectorForever(
            schedule_selector(SGTextureCache::deliverLoadedImage), this, 0.f, false);
    }
    ++m_pendingCount;

    // The target is held until finishRequest or stopAsyncLoader releases it.
    SG_SAFE_RETAIN(target);
    auto* request = new AsyncRequest{key, target, selector};
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.push_back(request);
    }
    // The signal is sent after the lock is released; the loader's predicate check keeps the
    // request from being missed.
    m_requestCondition.notify_one();
}

// Loader thread. It never touches reference counts of shared objects, the autorelease pools, the dictionary,
// the registry or GL: a request it cannot serve goes back to the GL thread as a dropped entry, where its
// target is released.
void SGTextureCache::loaderThreadMain() {
    for (;;) {
        AsyncRequest* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_requestMutex);
            // The predicate is tested under the same mutex the producer pushes and signals under, so a wake-up
            // between the test and the wait cannot be lost.
            m_requestCondition.wait(lock, [this] { return m_quit || !m_requests.empty(); });
            // Quit is tested before the queue, so requests still queued are left for
            // stopAsyncLoader to drop.
            if (m_quit) return;
            request = m_requests.front();
            m_requests.pop_front();
        }
        // An entry whose image stays null is a dropped request.
        LoadedImage loaded{request, nullptr, SGImage::kImageFormatUnknown};
        SGImage::ImageFormat format;
        if (formatForAsyncPath(request->fullPath, &format)) {
            loaded.imageFormat = format;
            auto* image = new SGImage();
            if (image->initWithFullPath(request->fullPath.c_str(), format)) {
                loaded.image = image;
            } else {
                delete image;  // never shared, never autoreleased
            }
        }
        std::lock_guard<std::mutex> lock(m_loadedMutex);
        // Results are posted under their own mutex, so a delivery never waits on a thread that is
        // queuing a request.
        m_loaded.push_back(loaded);
    }
}

// Frees one request, and once none are pending, unschedules delivery if a director exists.
void SGTextureCache::finishRequest(AsyncRequest* request) {
    SG_SAFE_RELEASE(request->target);
    delete request;
    --m_pendingCount;
    if (m_pendingCount == 0) {
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->getScheduler()->unscheduleSelector(
                schedule_selector(SGTextureCache::deliverLoadedImage), this);
        }
    }
}

// Each call builds at most one texture; dropped entries met before it are all finished in the same
// call.
void SGTextureCache::deliverLoadedImage(float /*dt*/) {
    // Dropped requests cost no upload: they are finished on the way to the one image of this frame.
    for (;;) {
        LoadedImage loaded;
        {
            std::lock_guard<std::mutex> lock(m_loadedMutex);
            if (m_loaded.empty()) return;
            loaded = m_loaded.front();
            m_loaded.pop_front();
        }
        AsyncRequest* request = loaded.request;
        if (loaded.image == nullptr) {
            sgLog("texture cache: dropped asynchronous request for %s", request->fullPath.c_str());
            finishRequest(request);
            continue;
        }
        retain();  // the last delivery may unschedule the cache and drop the scheduler's reference
        auto* texture = new SGTexture2D();
        texture->initWithImage(loaded.image);
        ReloadableTexture::addImageTexture(texture, request->fullPath.c_str(), loaded.imageFormat);
        m_pTextures->setObject(texture, request->fullPath);
        texture->autorelease();
        // The target is called while the texture is autoreleased and held by the dictionary.
        if (request->target != nullptr && request->selector != nullptr) (request->target->*request->selector)(texture);
        // Released only after initWithImage has taken its contents.
        loaded.image->release();
        finishRequest(request);
        release();
        return;
    }
}

std::size_t SGTextureCache::loadedAsyncCount() {
    // Read under m_loadedMutex, since the loader thread may be appending.
    std::lock_guard<std::mutex> lock(m_loadedMutex);
    return m_loaded.size();
}

// Raises quit under the request mutex, wakes the thread and joins it, so no thread touches either
// queue below.
void SGTextureCache::stopAsyncLoader() {
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_quit = true;
    }
    m_requestCondition.notify_all();
    if (m_loader.joinable()) m_loader.join();

    // The thread is gone: what it left, and what it never took, is dropped here on the GL thread.
    std::deque<AsyncRequest*> requests;
    std::deque<LoadedImage> loaded;
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        requests.swap(m_requests);
        // Cleared so that a later addImageAsync can start a new loader.
        m_quit = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_loadedMutex);
        loaded.swap(m_loaded);
    }
    // Counts both the requests the thread never took and the results never delivered.
    const int dropped = static_cast<int>(requests.size() + loaded.size());
    for (LoadedImage& entry : loaded) {
        SG_SAFE_RELEASE(entry.image);
        // Finished results join the untaken requests, so every target is released once and every
        // request freed once.
        requests.push_back(entry.request);
    }
    for (AsyncRequest* request : requests) {
        SG_SAFE_RELEASE(request->target);
        delete request;
    }
    // Delivery is unscheduled and the pending count cleared, so the callback finds nothing stale.
    if (dropped > 0 || m_pendingCount > 0) {
        m_pendingCount = 0;
        if (SGDirector::hasSharedDirector()) {
            SGDirector::sharedDirector()->getScheduler()->unscheduleSelector(
                schedule_selector(SGTextureCache::deliverLoadedImage), this);
        }
    }
}

}  // namespace sg2d
