/*
 * Resolves resource names to file paths and reads whole files, leaving existence checks and
 * property-list I/O to a subclass. sharedFileUtils lazily makes one SGFileUtilsLinux and runs
 * init, which sets one search path (the resource root) and one empty resolution entry. It then
 * installs hooks that send the containers' file operations back to whatever instance is current.
 * fullPathForFilename walks the search paths and resolution folders through getNewFilename,
 * getPathForFilename and getFullPathForDirectoryAndFilename, and caches each hit in
 * m_fullPathCache. Every setter that replaces search inputs or the lookup dictionary empties that
 * cache first, so later lookups see the new settings.
 */
#include "SGFileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <typeinfo>

#include "SGArray.h"
#include "SGAutoreleasePool.h"
#include "SGDictionary.h"
#include "SGFileHooks.h"
#include "SGString.h"

namespace sg2d {

// Owned here: purgeFileUtils deletes it and the destructor clears it, so a later sharedFileUtils
// call builds and hooks a fresh instance.
SGFileUtils* SGFileUtils::s_sharedFileUtils = nullptr;

namespace {

// Process-wide rather than per instance, so the setting survives purgeFileUtils and carries over
// to a new shared instance.
bool g_popupNotify = true;

// Keeps the trailing slash so the result can be prefixed directly: "ui/icons/a.png" gives
// "ui/icons/", and a bare "a.png" gives "".
std::string directoryPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string filePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Each hook asks sharedFileUtils at call time, so it reaches the current instance even after a
// purge, and creates one if none exists.
SGDictionary* hookCreateDictionary(const std::string& path) {
    return SGFileUtils::sharedFileUtils()->createSGDictionaryWithContentsOfFile(path);
}

SGArray* hookCreateArray(const std::string& path) {
    return SGFileUtils::sharedFileUtils()->createSGArrayWithContentsOfFile(path);
}

bool hookWriteDictionary(SGDictionary* dict, const std::string& path) {
    return SGFileUtils::sharedFileUtils()->writeToFile(dict, path);
}

unsigned char* hookGetFileData(const char* path, const char* mode, unsigned long* size) {
    return SGFileUtils::sharedFileUtils()->getFileData(path, mode, size);
}

// Accepts modes that begin with 'r' and have no '+': "r" and "rb" pass, while "r+", "w" and a null
// mode are refused.
bool isReadMode(const char* mode) {
    return mode && mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
}

}  // namespace

void sgInstallFileUtilsHooks() {
    SGFileHooks hooks;
    hooks.createDictionaryWithContentsOfFile = hookCreateDictionary;
    hooks.createArrayWithContentsOfFile = hookCreateArray;
    hooks.writeDictionaryToFile = hookWriteDictionary;
    hooks.getFileData = hookGetFileData;
    sgSetFileHooks(hooks);
}

// init runs before the hooks are installed, so a hook that reaches this instance finds its search
// lists already set.
SGFileUtils* SGFileUtils::sharedFileUtils() {
    if (!s_sharedFileUtils) {
        s_sharedFileUtils = new SGFileUtilsLinux();
        s_sharedFileUtils->init();
        sgInstallFileUtilsHooks();
    }
    return s_sharedFileUtils;
}

void SGFileUtils::purgeFileUtils() {
    delete s_sharedFileUtils;
    s_sharedFileUtils = nullptr;
}

SGFileUtils::SGFileUtils() = default;

// Clears the shared pointer only when the shared instance itself is deleted, so deleting any other
// instance leaves it alone.
SGFileUtils::~SGFileUtils() {
    if (m_pFilenameLookupDict) m_pFilenameLookupDict->release();
    if (s_sharedFileUtils == this) s_sharedFileUtils = nullptr;
}

// Computed once per process, starting from 0: each byte of the type name is upper-cased, then
// folded in by multiplying by 16777619 and xoring the byte. It always hashes SGFileUtils rather
// than the dynamic type, so SGFileUtilsLinux reports the same id.
unsigned int SGFileUtils::getClassTypeInfo() {
    static std::once_flag once;
    static unsigned int id = 0;
    std::call_once(once, [] {
        unsigned int hash = 0;
        for (const char* p = typeid(SGFileUtils).name(); *p != '\0'; ++p) {
            hash = (hash * 16777619u) ^ (static_cast<unsigned int>(std::toupper(static_cast<unsigned char>(*p))) & 0xFFu);
        }
        id = hash;
    });
    return id;
}

bool SGFileUtils::init() {
    m_searchPathArray.assign(1, m_strDefaultResRootPath);
    m_searchResolutionsOrderArray.assign(1, std::string());
    return true;
}

void SGFileUtils::purgeCachedEntries() {
    m_fullPathCache.clear();
}

unsigned char* SGFileUtils::getFileData(const char* fileName, const char* mode, unsigned long* size) {
    // The size is zeroed first, so every failure path below reports 0.
    if (size) *size = 0;
    if (!fileName || !isReadMode(mode)) return nullptr;
    // Relative names are resolved through the search paths. A name that does not resolve is opened
    // as given, relative to the working directory.
    const std::string path = fullPathForFilename(fileName);
    // Non-blocking open: a FIFO without a writer must not hang us. Only regular files are read, sized
    // from the open file itself (directories and pipes have no meaningful size).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    // The size comes from fstat on the descriptor already opened, so the file that was checked is
    // the file that gets read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<unsigned long long>(st.st_size) > kMaxWholeFileBytes) {
        ::close(fd);
        return nullptr;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    // One byte more than needed, so that an empty file still gets a buffer of its own.
    auto* buffer = static_cast<unsigned char*>(std::malloc(length + 1));
    if (!buffer) {
        ::close(fd);
        return nullptr;
    }
    size_t got = 0;
    bool failed = false;
    // Reads until the stat size is reached. EINTR retries, any other error fails the whole read,
    // and 0 (end of file) stops the loop early.
    while (got < length) {
        const ssize_t n = ::read(fd, buffer + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (failed) {
        std::free(buffer);
        return nullptr;
    }
    // A file that shrank while being read gives what it held.
    if (size) *size = got;
    return buffer;
}

// Absolute names bypass both the lookup dictionary and the cache. Misses are not cached, so each
// call for a missing name searches again. Example: with search paths "/x/" and the root, and
// resolutions "hd/" and "", the name "img/a.png" tries "/x/img/hd/a.png" and then "/x/img/a.png",
// followed by the same two under the root.
std::string SGFileUtils::fullPathForFilename(const char* fileName) {
    if (!fileName || !*fileName) return std::string();
    const std::string requested = fileName;
    if (isAbsolutePath(requested)) return requested;
    auto cached = m_fullPathCache.find(requested);
    if (cached != m_fullPathCache.end()) return cached->second;

    const std::string name = getNewFilename(fileName);
    for (const std::string& searchPath : m_searchPathArray) {
        for (const std::string& resolution : m_searchResolutionsOrderArray) {
            std::string full = getPathForFilename(name, resolution, searchPath);
            if (!full.empty()) {
                // Keyed by the name as requested, before lookup, which is why
                // setFilenameLookupDictionary has to clear the cache.
                m_fullPathCache[requested] = full;
                return full;
            }
        }
    }
    return requested;
}

// A replacement counts only when the dictionary holds a non-empty SGString for the name; any other
// entry leaves the name as given.
std::string SGFileUtils::getNewFilename(const char* filename) {
    if (!filename) return std::string();
    if (m_pFilenameLookupDict) {
        auto* replacement = dynamic_cast<SGString*>(m_pFilenameLookupDict->objectForKey(filename));
        if (replacement && replacement->length() > 0) return replacement->getString();
    }
    return filename;
}

// The resolution folder goes between the name's own directory and its file part: search path
// "/r/", name "img/a.png" and resolution "hd/" give "/r/img/hd/a.png".
std::string SGFileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                            const std::string& searchPath) {
    return getFullPathForDirectoryAndFilename(searchPath + directoryPart(filename) + resolutionDirectory,
                                              filePart(filename));
}

std::string SGFileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                            const std::string& filename) {
    std::string joined = directory + filename;
    return isFileExist(joined) ? joined : std::string();
}

// The "filenames" entry is adopted only when metadata/version reads back as "1"; otherwise the
// current lookup dictionary stays. A missing or non-dictionary "filenames" entry clears the
// lookup. The loaded file is released at the end, and the adopted entry survives through the
// retain in setFilenameLookupDictionary.
void SGFileUtils::loadFilenameLookupDictionaryFromFile(const char* filename) {
    if (!filename) return;
    const std::string path = fullPathForFilename(filename);
    if (path.empty()) return;
    SGDictionary* dict = createSGDictionaryWithContentsOfFile(path);
    if (!dict) return;
    auto* metadata = dynamic_cast<SGDictionary*>(dict->objectForKey("metadata"));
    if (metadata) {
        // Numbers come back as their decimal text.
        auto* version = dynamic_cast<SGString*>(metadata->objectForKey("version"));
        if (version && version->getString() == "1") {
            setFilenameLookupDictionary(dynamic_cast<SGDictionary*>(dict->objectForKey("filenames")));
        }
    }
    dict->release();
}

void SGFileUtils::setFilenameLookupDictionary(SGDictionary* filenameLookupDict) {
    m_fullPathCache.clear();
    // Retaining before releasing keeps the dictionary alive when the same one is set again.
    if (filenameLookupDict) filenameLookupDict->retain();
    if (m_pFilenameLookupDict) m_pFilenameLookupDict->release();
    m_pFilenameLookupDict = filenameLookupDict;
}

// Does no search and no existence check: relativeFile "ui/menu.plist" with "bg.png" gives
// "ui/bg.png", and a null relativeFile gives just the looked-up name.
const char* SGFileUtils::fullPathFromRelativeFile(const char* filename, const char* relativeFile) {
    const std::string dir = relativeFile ? directoryPart(relativeFile) : std::string();
    SGString* s = SGString::create(dir + getNewFilename(filename ? filename : ""));
    return s->getCString();
}

// Non-empty entries get a trailing '/', so "hd" becomes "hd/". When no empty entry was given, one
// is appended so the bare directory is still tried, last.
void SGFileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder) {
    m_fullPathCache.clear();
    m_searchResolutionsOrderArray.clear();
    bool sawEmpty = false;
    for (std::string entry : searchResolutionsOrder) {
        if (entry.empty()) {
            sawEmpty = true;
        } else if (entry.back() != '/') {
            entry += '/';
        }
        m_searchResolutionsOrderArray.push_back(entry);
    }
    if (!sawEmpty) m_searchResolutionsOrderArray.emplace_back();
}

void SGFileUtils::addSearchResolutionsOrder(const char* order) {
    // Appended as given, after every existing entry including the empty one. No '/' is added and
    // the cache is left as it is.
    m_searchResolutionsOrderArray.emplace_back(order ? order : "");
}

const std::vector<std::string>& SGFileUtils::getSearchResolutionsOrder() {
    return m_searchResolutionsOrderArray;
}

namespace {
// Relative entries are placed under the root, and every non-empty result ends in '/', so "fonts"
// and "fonts/" normalise to the same entry.
std::string normaliseSearchPath(SGFileUtils& utils, const std::string& root, const std::string& path) {
    std::string full = utils.isAbsolutePath(path) ? path : root + path;
    if (!full.empty() && full.back() != '/') full += '/';
    return full;
}
}  // namespace

// The root is appended unless an entry normalised to it, so it is always searched, and last by
// default.
void SGFileUtils::setSearchPaths(const std::vector<std::string>& searchPaths) {
    m_fullPathCache.clear();
    m_searchPathArray.clear();
    bool hasRoot = false;
    for (const std::string& entry : searchPaths) {
        std::string full = normaliseSearchPath(*this, m_strDefaultResRootPath, entry);
        if (full == m_strDefaultResRootPath) hasRoot = true;
        m_searchPathArray.push_back(std::move(full));
    }
    if (!hasRoot) m_searchPathArray.push_back(m_strDefaultResRootPath);
}

void SGFileUtils::addSearchPath(const char* path) {
    // Appended after the root, duplicates allowed, and the cache is kept, so names already
    // resolved keep their paths.
    m_searchPathArray.push_back(normaliseSearchPath(*this, m_strDefaultResRootPath, path ? path : ""));
}

void SGFileUtils::removeSearchPath(const char* path) {
    // Normalised the same way as when it was added; only the first matching entry is removed.
    const std::string full = normaliseSearchPath(*this, m_strDefaultResRootPath, path ? path : "");
    for (auto it = m_searchPathArray.begin(); it != m_searchPathArray.end(); ++it) {
        if (*it == full) {
            m_searchPathArray.erase(it);
            return;
        }
    }
}

const std::vector<std::string>& SGFileUtils::getSearchPaths() {
    return m_searchPathArray;
}

bool SGFileUtils::isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

void SGFileUtils::setPopupNotify(bool notify) {
    g_popupNotify = notify;
}

bool SGFileUtils::isPopupNotify() {
    return g_popupNotify;
}

// The base versions yield no dictionary, no array and no write; SGFileUtilsLinux overrides all
// three.
SGDictionary* SGFileUtils::createSGDictionaryWithContentsOfFile(const std::string&) {
    return nullptr;
}

bool SGFileUtils::writeToFile(SGDictionary*, const std::string&) {
    return false;
}

SGArray* SGFileUtils::createSGArrayWithContentsOfFile(const std::string&) {
    return nullptr;
}

}  // namespace sg2d
