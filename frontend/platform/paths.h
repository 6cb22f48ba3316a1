// Bundle and Documents paths (newly allocated C strings; the caller frees them).
#pragma once
char* getDocumentsFilePath(const char* name);
void setDocumentsDir(const char* dir);
