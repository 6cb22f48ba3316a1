/*
 * Keeps the Documents folder under a lock and joins names onto it as strdup copies.
 */
#include "paths.h"
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
namespace { std::mutex gLock; std::string gDocs; }
void setDocumentsDir(const char* dir) { std::lock_guard<std::mutex> l(gLock); gDocs = dir ? dir : ""; }
char* getDocumentsFilePath(const char* name) {
  std::lock_guard<std::mutex> l(gLock);
  std::string p = gDocs;
  // A null or empty name returns the bare folder.
  if (name && *name) p += "/" + std::string(name);
  return strdup(p.c_str());
}
