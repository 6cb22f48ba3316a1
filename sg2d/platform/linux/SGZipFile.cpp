/*
 * Reads whole entries out of zip archives with minizip, either by opening the archive for a single
 * lookup or through ZipFile, which keeps the archive open and indexes its entries by name. Both
 * paths end in readCurrentEntry, which refuses encrypted entries and sizes no deflate stream could
 * reach, reads the entry into one malloc'ed buffer and accepts it only if it ends exactly at its
 * stated length and its CRC matches. ZipFile's index is built by setFilter, so getFileData and
 * fileExists find only names that the last filter kept.
 */
#include <cstdlib>
#include <cstring>

#include <unzip.h>

#include "SGFileUtils.h"

namespace sg2d {

namespace {

// Deflate cannot do better than about 1032:1; an entry claiming more than that is lying.
constexpr unsigned long long kMaxDeflateRatio = 1032;

// Reads the current entry whole and checks its length and CRC. Null on any failure.
unsigned char* readCurrentEntry(unzFile zip, unsigned long* size) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return nullptr;
    if (info.flag & 1) return nullptr;  // encrypted
    // Example: 100 compressed bytes allow at most 100 * 1032 + 1024 = 104224 uncompressed bytes;
    // the added 1024 lets very small entries through, where fixed overhead distorts the ratio.
    if (info.uncompressed_size > kMaxWholeFileBytes ||
        info.uncompressed_size > info.compressed_size * kMaxDeflateRatio + 1024) {
        return nullptr;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) return nullptr;
    const auto length = static_cast<size_t>(info.uncompressed_size);
    auto* buffer = static_cast<unsigned char*>(std::malloc(length + 1));
    bool ok = buffer != nullptr;
    size_t got = 0;
    while (ok && got < length) {
        // unzReadCurrentFile takes an unsigned count and returns an int, so each read is capped at
        // 1 GiB to keep its result positive.
        const size_t chunk = length - got > (1u << 30) ? (1u << 30) : length - got;
        const int n = unzReadCurrentFile(zip, buffer + got, static_cast<unsigned>(chunk));
        if (n <= 0) ok = false;
        else got += static_cast<size_t>(n);
    }
    // The entry must end where its header says, and closing it checks the CRC of what was read.
    unsigned char extra = 0;
    // One more read must return 0, the end of the entry; a byte or an error here means the data
    // does not match the header's length.
    if (ok && unzReadCurrentFile(zip, &extra, 1) != 0) ok = false;
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    if (!ok) {
        std::free(buffer);
        return nullptr;
    }
    if (size) *size = static_cast<unsigned long>(length);
    return buffer;
}

}  // namespace

unsigned char* SGFileUtils::getFileDataFromZip(const char* zipFilePath, const char* fileName, unsigned long* size) {
    if (size) *size = 0;
    if (!zipFilePath || !fileName || !*zipFilePath || !*fileName) return nullptr;
    unzFile zip = unzOpen64(zipFilePath);
    if (!zip) return nullptr;
    unsigned char* data = nullptr;
    // The 1 asks for a case-sensitive name match; the archive is opened and closed again on every
    // call.
    if (unzLocateFile(zip, fileName, 1) == UNZ_OK) data = readCurrentEntry(zip, size);
    unzClose(zip);
    return data;
}

ZipFile::ZipFile(const std::string& zipFile, const std::string& filter) {
    m_zip = unzOpen64(zipFile.c_str());
    if (m_zip) setFilter(filter);
}

ZipFile::~ZipFile() {
    if (m_zip) unzClose(static_cast<unzFile>(m_zip));
}

bool ZipFile::setFilter(const std::string& filter) {
    if (!m_zip) return false;
    auto zip = static_cast<unzFile>(m_zip);
    m_files.clear();
    char name[257];
    // A name that occurs twice keeps the later entry's position, because the map slot is
    // overwritten.
    for (int err = unzGoToFirstFile(zip); err == UNZ_OK; err = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        // Names longer than 256 bytes are cut there and the terminator is forced, so such an entry
        // is indexed under its cut name.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
        name[sizeof(name) - 1] = '\0';
        unz64_file_pos pos{};
        if (unzGetFilePos64(zip, &pos) != UNZ_OK) continue;
        const std::string entryName(name);
        // The filter is a prefix: "data/" keeps "data/a.png" but not "img/data/b.png"; an empty
        // filter keeps every entry.
        if (!filter.empty() && entryName.compare(0, filter.size(), filter) != 0) continue;
        Entry e;
        e.pos = pos.pos_in_zip_directory;
        e.numFile = pos.num_of_file;
        e.uncompressedSize = static_cast<unsigned long>(info.uncompressed_size);
        m_files[entryName] = e;
    }
    return true;
}

bool ZipFile::fileExists(const std::string& fileName) const {
    return m_zip && m_files.count(fileName) > 0;
}

unsigned char* ZipFile::getFileData(const std::string& fileName, unsigned long* size) {
    if (size) *size = 0;
    if (!m_zip || fileName.empty()) return nullptr;
    auto it = m_files.find(fileName);
    if (it == m_files.end()) return nullptr;
    auto zip = static_cast<unzFile>(m_zip);
    unz64_file_pos pos{};
    pos.pos_in_zip_directory = it->second.pos;
    pos.num_of_file = it->second.numFile;
    // The stored directory position lets minizip jump straight to the entry instead of searching
    // the central directory by name again.
    if (unzGoToFilePos64(zip, &pos) != UNZ_OK) return nullptr;
    return readCurrentEntry(zip, size);
}

}  // namespace sg2d
