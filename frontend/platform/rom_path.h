// Where the ROM part files are found: the bundle folder of the build by default, or a folder
// chosen at run time (the tools' --roms DIR).
#pragma once

// Newly allocated (malloc) "<folder>/<name>"; the caller frees it. Null for a null name.
char* getBundleRomPath(const char* name);

// Null or "" returns to the build's bundle folder. Thread-safe.
void setBundleRomDir(const char* dir);
// Copy of the folder in use (malloc); the caller frees it.
char* getBundleRomDir();
