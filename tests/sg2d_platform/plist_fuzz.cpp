// libFuzzer target: XML property lists read as a dictionary and as an array; a dictionary that reads is
// written and read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "SGArray.h"
#include "SGAutoreleasePool.h"
#include "SGDictionary.h"
#include "SGFileUtils.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sg2d;
    static const std::string out = [] {
        char dir[] = "/dev/shm/sgplistXXXXXX";
        if (!mkdtemp(dir)) __builtin_trap();
        return std::string(dir) + "/out.plist";
    }();
    SGFileUtils* utils = SGFileUtils::sharedFileUtils();
    SGPoolManager::sharedPoolManager()->push();
    fuzzinput::MemFile file(data, size);
    if (SGDictionary* dict = utils->createSGDictionaryWithContentsOfFile(file.path())) {
        if (utils->writeToFile(dict, out)) {
            SGDictionary* again = utils->createSGDictionaryWithContentsOfFile(out);
            if (!again) __builtin_trap();  // what we write we must read
            again->release();
        }
        dict->release();
    }
    SGArray* array = utils->createSGArrayWithContentsOfFile(file.path());
    if (!array) __builtin_trap();
    array->release();
    SGPoolManager::sharedPoolManager()->pop();
    return 0;
}
