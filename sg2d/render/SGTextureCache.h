// Textures keyed by the full path of their file, loaded on the GL thread or decoded by a loader thread and
// handed over one per frame.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "SGObject.h"

namespace sg2d {

class SGDictionary;
class SGImage;
class SGTexture2D;

// A member function of the requester taking the finished texture.
using SGTextureLoadedSelector = void (SGObject::*)(SGObject*);

class SGTextureCache : public SGObject {
public:
    static SGTextureCache* sharedTextureCache();
    // Stops the loader thread (requests not yet delivered are dropped and their targets released) and
    // releases the cache.
    static void purgeSharedTextureCache();

    SGTextureCache();
    ~SGTextureCache() override;

    SGTexture2D* addImage(const char* path);
    SGTexture2D* addPVRImage(const char* path);
    SGTexture2D* addETCImage(const char* path);
    SGTexture2D* addUIImage(SGImage* image, const char* key);
    void addImageAsync(const char* path, SGObject* target, SGTextureLoadedSelector selector);
    SGTexture2D* textureForKey(const char* key);
    bool reloadTexture(const char* fileName);
    void removeAllTextures();
    void removeUnusedTextures();
    void removeTexture(SGTexture2D* texture);
    void removeTextureForKey(const char* key);
    SGDictionary* snapshotTextures();
    void dumpCachedTextureInfo();
    std::string description() const;
    unsigned int count() const;

    // GL thread, once per frame while requests are pending: turns at most one decoded image into a texture.
    void deliverLoadedImage(float dt);
    // Requests accepted and not yet delivered or dropped.
    int pendingAsyncRequests() const { return m_pendingCount; }
    // Decoded images (and dropped requests) waiting for the GL thread; for tests.
    std::size_t loadedAsyncCount();
    // Ends the loader thread and drops every request not yet delivered, releasing their targets.
    void stopAsyncLoader();

    static std::string fullPathForKey(const char* path);

private:
    struct AsyncRequest {
        std::string fullPath;
        SGObject* target = nullptr;
        SGTextureLoadedSelector selector = nullptr;
    };
    struct LoadedImage {
        AsyncRequest* request = nullptr;
        SGImage* image = nullptr;  // null: the request was dropped by the loader
        int imageFormat = 0;
    };

    void loaderThreadMain();
    void finishRequest(AsyncRequest* request);

    SGDictionary* m_pTextures = nullptr;

    // The loader thread sees only these, and never the dictionary, textures, GL or the autorelease pools.
    std::mutex m_requestMutex;  // request queue and quit flag
    std::condition_variable m_requestCondition;
    std::deque<AsyncRequest*> m_requests;
    bool m_quit = false;
    std::mutex m_loadedMutex;
    std::deque<LoadedImage> m_loaded;
    std::thread m_loader;
    int m_pendingCount = 0;  // GL thread only
};

}  // namespace sg2d
