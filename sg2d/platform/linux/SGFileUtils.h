// Resource-name resolution, whole-file reads, zip entries and property lists.
//
// Every whole-file buffer handed out here (getFileData, zip entries, the inflaters of SGZipUtils.h) is
// allocated with std::malloc and released by the caller with std::free; SGFreeBuffer owns one.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sg2d {

class SGArray;
class SGDictionary;

struct SGFreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using SGFreeBuffer = std::unique_ptr<unsigned char[], SGFreeDeleter>;

// Largest file read whole; larger files (and zip entries claiming more) are refused.
constexpr unsigned long kMaxWholeFileBytes = 1ul << 30;

class SGFileUtils {
public:
    // The one instance (a SGFileUtilsLinux), made and initialised on first use. Making it installs the
    // containers' file hooks (property lists and whole-file reads).
    static SGFileUtils* sharedFileUtils();
    static void purgeFileUtils();

    virtual ~SGFileUtils();

    virtual unsigned int getClassTypeInfo();
    virtual void purgeCachedEntries();

    // Resolves the name and reads the regular file whole (mode must be a read mode). Null with size 0
    // when the file is missing, not a regular file, larger than kMaxWholeFileBytes or cannot be read.
    // Release with std::free.
    virtual unsigned char* getFileData(const char* fileName, const char* mode, unsigned long* size);
    // One entry of a zip archive (exact, case-sensitive name), checked against its CRC. Release with free.
    virtual unsigned char* getFileDataFromZip(const char* zipFilePath, const char* fileName, unsigned long* size);

    // The full path of a resource name, or the name unchanged when no search path holds it.
    virtual std::string fullPathForFilename(const char* fileName);
    virtual void loadFilenameLookupDictionaryFromFile(const char* filename);
    virtual void setFilenameLookupDictionary(SGDictionary* filenameLookupDict);
    // Directory of relativeFile followed by the (looked-up) filename; valid until the pool is emptied.
    virtual const char* fullPathFromRelativeFile(const char* filename, const char* relativeFile);

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const char* order);
    virtual const std::vector<std::string>& getSearchResolutionsOrder();
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual void addSearchPath(const char* path);
    virtual void removeSearchPath(const char* path);
    virtual const std::vector<std::string>& getSearchPaths();

    // The writable Documents folder, ending in "/".
    virtual std::string getWritablePath() = 0;
    // An absolute path that exists, or a relative one that exists inside the bundle.
    virtual bool isFileExist(const std::string& filePath) = 0;
    virtual bool isAbsolutePath(const std::string& path);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify();

    virtual bool init();
    virtual std::string getNewFilename(const char* filename);
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath);
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename);

    // Property lists (XML only). A new dictionary owned by the caller, or null when unreadable.
    virtual SGDictionary* createSGDictionaryWithContentsOfFile(const std::string& filename);
    // Written atomically (temporary file, fsync, rename); false when any step fails.
    virtual bool writeToFile(SGDictionary* dict, const std::string& fullPath);
    // A new array owned by the caller; empty (not null) when unreadable.
    virtual SGArray* createSGArrayWithContentsOfFile(const std::string& filename);

protected:
    SGFileUtils();

    SGDictionary* m_pFilenameLookupDict = nullptr;
    std::vector<std::string> m_searchResolutionsOrderArray;
    std::vector<std::string> m_searchPathArray;
    std::string m_strDefaultResRootPath;
    std::map<std::string, std::string> m_fullPathCache;

    static SGFileUtils* s_sharedFileUtils;
};

// The Linux platform's answers: the bundle is a folder of built assets (build/bundle by default, or what
// the application sets from --bundle DIR); the Documents folder is $XDG_DATA_HOME/corvane/Documents/
// (~/.local/share when XDG_DATA_HOME is unset) unless the application sets another.
class SGFileUtilsLinux : public SGFileUtils {
public:
    // Process-wide settings, read when needed; set them before the first lookup.
    static void setBundlePath(const std::string& dir);
    static std::string getBundlePath();
    static void setDocumentsPath(const std::string& dir);  // empty: back to the XDG default

    std::string getWritablePath() override;  // creates the folder when missing
    bool isFileExist(const std::string& filePath) override;
    bool isAbsolutePath(const std::string& path) override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) override;
    SGDictionary* createSGDictionaryWithContentsOfFile(const std::string& filename) override;
    bool writeToFile(SGDictionary* dict, const std::string& fullPath) override;
    SGArray* createSGArrayWithContentsOfFile(const std::string& filename) override;
};

// Installs the property-list and whole-file hooks of the containers (sharedFileUtils does it too).
void sgInstallFileUtilsHooks();

// An indexed reader of one zip archive.
class ZipFile {
public:
    ZipFile(const std::string& zipFile, const std::string& filter = std::string());
    virtual ~ZipFile();
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    // Indexes the entries whose names begin with the filter (all for an empty filter).
    bool setFilter(const std::string& filter);
    bool fileExists(const std::string& fileName) const;
    // The entry's bytes checked against its CRC, malloc'ed (release with free); null on any failure.
    unsigned char* getFileData(const std::string& fileName, unsigned long* size = nullptr);

private:
    struct Entry {
        unsigned long long pos = 0;  // minizip's offset of the entry in the central directory
        unsigned long long numFile = 0;
        unsigned long uncompressedSize = 0;
    };
    void* m_zip = nullptr;
    std::map<std::string, Entry> m_files;
};

}  // namespace sg2d
