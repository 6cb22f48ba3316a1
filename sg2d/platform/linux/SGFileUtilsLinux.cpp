/*
 * Supplies Linux file lookup and an XML property-list reader and writer. Bundle and documents
 * paths live in mutex-guarded globals: the static setters change them, and lookups read them on
 * every call, so relative names resolve inside the current bundle folder. Property lists are
 * parsed with tinyxml2 into SGDictionary and SGArray trees, and every scalar becomes SGString
 * text. Writing walks such a tree into a fresh XML document and saves it through
 * sgWriteFileAtomically. Reading and writing share one nesting limit, so a file this code writes
 * can be read back.
 */
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <tinyxml2.h>

#include "SGArray.h"
#include "SGAtomicFile.h"
#include "SGDictionary.h"
#include "SGFileUtils.h"
#include "SGString.h"
#include "SGValues.h"
#include "sgLog.h"

#ifndef CORVANE_DEFAULT_BUNDLE_DIR
#define CORVANE_DEFAULT_BUNDLE_DIR "build/bundle"
#endif

namespace sg2d {

namespace {

// Guards g_bundlePath and g_documentsPath. Each access copies the value under the lock, so callers
// work on their own copy.
std::mutex g_pathsMutex;
std::string g_bundlePath = CORVANE_DEFAULT_BUNDLE_DIR;
// Empty means the XDG default that getWritablePath chooses.
std::string g_documentsPath;

// Any kind of entry counts, directories included.
bool pathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// mkdir -p; true when the folder exists afterwards.
bool makeFolders(const std::string& path) {
    // The search for '/' starts at index 1, so a leading '/' never gives a root-only step: "/a/b"
    // creates "/a" and then "/a/b". EEXIST is ignored at each step, and the final stat decides, so
    // an existing non-directory at the path gives false.
    std::string sofar;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        sofar = path.substr(0, pos);
        if (sofar.empty()) continue;
        if (::mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- property lists -------------------------------------------------------------------------------------

// Containers nest at most this deep, for the reader and the writer alike: the XML parser refuses elements
// nested much deeper (each container adds one level; the plist root and a leaf add two more).
constexpr int kMaxPlistDepth = TINYXML2_MAX_ELEMENT_DEPTH - 8;
using tinyxml2::XMLElement;

// Converts one value element; null for kinds that are skipped (dates, data). Sets `bad` on malformed input.
SGObject* readValue(const XMLElement* e, int depth, bool& bad);

// Children must alternate key and value; setting k = v lets the loop's advance skip past the
// value. A key with no following element, or a non-key where a key belongs, marks the read bad. A
// key without text becomes "". A value that readValue skips (date, data) leaves its key out. The
// root is depth 0, and each container passes depth + 1 to its children.
SGDictionary* readDict(const XMLElement* e, int depth, bool& bad) {
    if (depth > kMaxPlistDepth) {
        bad = true;
        return nullptr;
    }
    auto* dict = new SGDictionary();
    for (const XMLElement* k = e->FirstChildElement(); k && !bad; k = k->NextSiblingElement()) {
        const XMLElement* v = k->NextSiblingElement();
        if (std::strcmp(k->Name(), "key") != 0 || !v) {
            bad = true;
            break;
        }
        const char* key = k->GetText();
        SGObject* value = readValue(v, depth + 1, bad);
        if (value) {
            dict->setObject(value, key ? key : "");
            // Releases the reference returned by new in readValue once the value is stored.
            value->release();
        }
        k = v;
    }
    // A failure anywhere below releases this level and everything already added to it, so callers
    // never receive a partial tree.
    if (bad) {
        dict->release();
        return nullptr;
    }
    return dict;
}

SGArray* readArray(const XMLElement* e, int depth, bool& bad) {
    if (depth > kMaxPlistDepth) {
        bad = true;
        return nullptr;
    }
    auto* array = new SGArray();
    array->init();
    for (const XMLElement* c = e->FirstChildElement(); c && !bad; c = c->NextSiblingElement()) {
        SGObject* value = readValue(c, depth + 1, bad);
        if (value) {
            array->addObject(value);
            value->release();
        }
    }
    if (bad) {
        array->release();
        return nullptr;
    }
    return array;
}

// Numbers are read back as their decimal text.
std::string integerText(const char* text, bool& bad) {
    std::string s = text ? text : "";
    const size_t b = s.find_first_not_of(" \t\r\n");
    const size_t e = s.find_last_not_of(" \t\r\n");
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return std::to_string(v);
    unsigned long long u = 0;
    auto [uend, uec] = std::from_chars(s.data(), s.data() + s.size(), u);
    if (uec == std::errc() && uend == s.data() + s.size() && !s.empty()) return std::to_string(u);
    bad = true;
    return std::string();
}

// strtod skips leading whitespace itself; trailing whitespace is skipped here, and anything else
// after the number is bad. NaN and the infinities get fixed spellings. Other values use the
// shortest to_chars form, so "1.50" reads back as "1.5".
std::string realText(const char* text, bool& bad) {
    const char* t = text ? text : "";
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t, &end);
    while (end && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')) ++end;
    if (end == t || (end && *end != '\0')) {
        bad = true;
        return std::string();
    }
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof(buf), v);
    return ec == std::errc() ? std::string(buf, p) : std::string();
}

// Every scalar becomes an SGString: true and false become "1" and "0", and numbers become their
// normalised text. An unknown element name marks the read bad rather than being skipped.
SGObject* readValue(const XMLElement* e, int depth, bool& bad) {
    const char* name = e->Name();
    if (std::strcmp(name, "dict") == 0) return readDict(e, depth, bad);
    if (std::strcmp(name, "array") == 0) return readArray(e, depth, bad);
    if (std::strcmp(name, "string") == 0) {
        const char* t = e->GetText();
        return new SGString(t ? t : "");
    }
    if (std::strcmp(name, "integer") == 0) {
        std::string t = integerText(e->GetText(), bad);
        return bad ? nullptr : new SGString(t);
    }
    if (std::strcmp(name, "real") == 0) {
        std::string t = realText(e->GetText(), bad);
        return bad ? nullptr : new SGString(t);
    }
    if (std::strcmp(name, "true") == 0) return new SGString("1");
    if (std::strcmp(name, "false") == 0) return new SGString("0");
    if (std::strcmp(name, "date") == 0 || std::strcmp(name, "data") == 0) return nullptr;
    bad = true;
    return nullptr;
}

// The root value of an XML property list, or null (logged) for binary, malformed or unreadable files.
template <typename T>
T* readPlistFile(SGFileUtils& utils, const std::string& path, const char* rootKind,
                 T* (*reader)(const XMLElement*, int, bool&)) {
    // getFileData resolves the name again; an absolute path passes through unchanged.
    unsigned long size = 0;
    SGFreeBuffer bytes(utils.getFileData(path.c_str(), "rb", &size));
    if (!bytes) return nullptr;
    // Files starting with these six bytes are refused with a log rather than handed to the XML
    // parser.
    if (size >= 6 && std::memcmp(bytes.get(), "bplist", 6) == 0) {
        sgLog("Property list %s is binary; only XML property lists are read", path.c_str());
        return nullptr;
    }
    // Whitespace is preserved so that string values keep their leading and trailing spaces.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(reinterpret_cast<const char*>(bytes.get()), size) != tinyxml2::XML_SUCCESS) {
        sgLog("Property list %s is not well-formed XML: %s", path.c_str(), doc.ErrorStr());
        return nullptr;
    }
    const XMLElement* root = doc.RootElement();
    // The root must be a plist element holding exactly one child of the expected kind. These
    // mismatches return null without a log.
    if (!root || std::strcmp(root->Name(), "plist") != 0) return nullptr;
    const XMLElement* top = root->FirstChildElement();
    if (!top || std::strcmp(top->Name(), rootKind) != 0 || top->NextSiblingElement()) return nullptr;
    bool bad = false;
    // On bad input the reader has already released its partial tree and returned null.
    T* result = reader(top, 0, bad);
    if (bad) sgLog("Property list %s is malformed", path.c_str());
    return result;
}

// False when the value nests deeper than the reader reads: nothing of it may be written then.
bool writeValue(tinyxml2::XMLDocument& doc, XMLElement* parent, SGObject* value, int depth);

// Each value is first converted under a detached probe element, so a value that fails deep inside
// leaves no key and no half-written child in the output. Integer-keyed dictionaries write their
// keys as decimal text. A value that produces no element leaves its key out.
bool writeDict(tinyxml2::XMLDocument& doc, XMLElement* parent, SGDictionary* dict, int depth) {
    if (depth > kMaxPlistDepth) return false;
    XMLElement* e = parent->InsertNewChildElement("dict");
    for (SGDictElement* el = dict->firstElement(); el; el = el->next()) {
        SGObject* value = el->getObject();
        if (!value) continue;
        const std::string key = dict->getDictType() == SGDictionary::kSGDictInt ? std::to_string(el->getIntKey())
                                                                                  : std::string(el->getStrKey());
        XMLElement* probe = doc.NewElement("probe");
        const bool written = writeValue(doc, probe, value, depth + 1);
        XMLElement* converted = probe->FirstChildElement();
        if (written && converted) {
            e->InsertNewChildElement("key")->SetText(key.c_str());
            // InsertEndChild moves the converted child out of the probe, so deleting the probe
            // afterwards does not delete the child.
            e->InsertEndChild(converted);
        }
        doc.DeleteNode(probe);
        if (!written) return false;
    }
    return true;
}

// Returns false only when nesting is too deep. Other object types, and floats that to_chars cannot
// format, write nothing but still return true. Reading turns numbers and booleans into SGString,
// so a file that is read and written back stores them as string elements.
bool writeValue(tinyxml2::XMLDocument& doc, XMLElement* parent, SGObject* value, int depth) {
    if (auto* d = dynamic_cast<SGDictionary*>(value)) {
        return writeDict(doc, parent, d, depth);
    } else if (auto* a = dynamic_cast<SGArray*>(value)) {
        if (depth > kMaxPlistDepth) return false;
        XMLElement* e = parent->InsertNewChildElement("array");
        for (unsigned int i = 0; i < a->count(); ++i) {
            SGObject* item = a->objectAtIndex(i);
            // A null item ends the array; later items are not written.
            if (!item) break;
            if (!writeValue(doc, e, item, depth + 1)) return false;
        }
    } else if (auto* s = dynamic_cast<SGString*>(value)) {
        parent->InsertNewChildElement("string")->SetText(s->getCString());
    } else if (auto* b = dynamic_cast<SGBool*>(value)) {
        parent->InsertNewChildElement(b->getValue() ? "true" : "false");
    } else if (auto* i = dynamic_cast<SGInteger*>(value)) {
        parent->InsertNewChildElement("integer")->SetText(i->getValue());
    } else if (auto* f = dynamic_cast<SGFloat*>(value)) {
        char buf[64];
        auto [p, ec] = std::to_chars(buf, buf + sizeof(buf), f->getValue());
        if (ec == std::errc()) parent->InsertNewChildElement("real")->SetText(std::string(buf, p).c_str());
    } else if (auto* dd = dynamic_cast<SGDouble*>(value)) {
        char buf[64];
        auto [p, ec] = std::to_chars(buf, buf + sizeof(buf), dd->getValue());
        if (ec == std::errc()) parent->InsertNewChildElement("real")->SetText(std::string(buf, p).c_str());
    }
    return true;
}

}  // namespace

// Trailing slashes are trimmed, but a lone "/" stays: "assets//" becomes "assets".
void SGFileUtilsLinux::setBundlePath(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_pathsMutex);
    g_bundlePath = dir;
    while (g_bundlePath.size() > 1 && g_bundlePath.back() == '/') g_bundlePath.pop_back();
}

std::string SGFileUtilsLinux::getBundlePath() {
    std::lock_guard<std::mutex> lock(g_pathsMutex);
    return g_bundlePath;
}

void SGFileUtilsLinux::setDocumentsPath(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_pathsMutex);
    g_documentsPath = dir;
}

// XDG_DATA_HOME counts only when it is absolute. Otherwise HOME's .local/share is used, or /tmp
// when HOME is unset or empty. The folder is created on every call; a failure is logged, the path
// is still returned, and it always ends in exactly one '/'.
std::string SGFileUtilsLinux::getWritablePath() {
    std::string dir;
    {
        std::lock_guard<std::mutex> lock(g_pathsMutex);
        dir = g_documentsPath;
    }
    if (dir.empty()) {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        if (xdg && xdg[0] == '/') {
            dir = std::string(xdg) + "/corvane/Documents";
        } else {
            const char* home = std::getenv("HOME");
            dir = std::string(home && home[0] ? home : "/tmp") + "/.local/share/corvane/Documents";
        }
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (!makeFolders(dir)) sgLog("Cannot create the documents folder %s: %s", dir.c_str(), std::strerror(errno));
    return dir + "/";
}

bool SGFileUtilsLinux::isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

bool SGFileUtilsLinux::isFileExist(const std::string& filePath) {
    if (filePath.empty()) return false;
    if (filePath[0] == '/') return pathExists(filePath);
    // Relative paths are checked inside the bundle, joined with one '/'.
    return pathExists(getBundlePath() + "/" + filePath);
}

std::string SGFileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                                 const std::string& filename) {
    // An absolute directory is joined as it is, so an empty filename returns the directory itself
    // when it exists. Under the bundle an empty filename is refused, so the bundle folder never
    // matches.
    if (!directory.empty() && directory[0] == '/') {
        std::string joined = directory + filename;
        return pathExists(joined) ? joined : std::string();
    }
    if (filename.empty()) return std::string();
    std::string inBundle = getBundlePath() + "/" + directory + filename;
    return pathExists(inBundle) ? inBundle : std::string();
}

SGDictionary* SGFileUtilsLinux::createSGDictionaryWithContentsOfFile(const std::string& filename) {
    const std::string path = fullPathForFilename(filename.c_str());
    return readPlistFile<SGDictionary>(*this, path, "dict", readDict);
}

SGArray* SGFileUtilsLinux::createSGArrayWithContentsOfFile(const std::string& filename) {
    const std::string path = fullPathForFilename(filename.c_str());
    SGArray* array = readPlistFile<SGArray>(*this, path, "array", readArray);
    // An unreadable or malformed file gives a fresh empty array.
    if (!array) {
        array = new SGArray();
        array->init();
    }
    return array;
}

bool SGFileUtilsLinux::writeToFile(SGDictionary* dict, const std::string& fullPath) {
    if (!dict || fullPath.empty()) return false;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    XMLElement* root = doc.NewElement("plist");
    root->SetAttribute("version", "1.0");
    doc.InsertEndChild(root);
    // The whole document is built in memory first, so a dictionary nested too deep returns false
    // before the target file is touched.
    if (!writeDict(doc, root, dict, 0)) {
        sgLog("Cannot write property list %s: containers nest deeper than %d levels", fullPath.c_str(),
              kMaxPlistDepth);
        return false;
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    // CStrSize counts the terminator.
    const size_t length = printer.CStrSize() > 0 ? static_cast<size_t>(printer.CStrSize() - 1) : 0;
    // On failure, the errno left by sgWriteFileAtomically is logged.
    if (!sgWriteFileAtomically(fullPath, printer.CStr(), length)) {
        sgLog("Cannot write property list %s: %s", fullPath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

}  // namespace sg2d
