// The containers read and write property-list files, and SGString reads whole files, through the
// file utilities. Those sit above this library, so they install these hooks when they start; without
// them the property-list operations give null or false, and whole files are read straight from disk.
#pragma once

#include <string>

namespace sg2d {

class SGArray;
class SGDictionary;

struct SGFileHooks {
    // A new dictionary owned by the caller, or null when the file cannot be read.
    SGDictionary* (*createDictionaryWithContentsOfFile)(const std::string& path) = nullptr;
    // A new array owned by the caller, or null.
    SGArray* (*createArrayWithContentsOfFile)(const std::string& path) = nullptr;
    bool (*writeDictionaryToFile)(SGDictionary* dict, const std::string& path) = nullptr;
    // Whole file (the name resolved by the file utilities), malloc'ed; null with size 0 on failure.
    unsigned char* (*getFileData)(const char* path, const char* mode, unsigned long* size) = nullptr;
};

void sgSetFileHooks(const SGFileHooks& hooks);
const SGFileHooks& sgGetFileHooks();

}  // namespace sg2d
