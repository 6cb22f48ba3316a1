// libFuzzer target: zip archives, one entry by name and every entry through the index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SGFileUtils.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sg2d;
    fuzzinput::MemFile file(data, size);
    unsigned long n = 0;
    std::free(SGFileUtils::sharedFileUtils()->getFileDataFromZip(file.path().c_str(), "a.txt", &n));
    ZipFile zip(file.path(), "");
    for (const char* name : {"a.txt", "img/b.png", "c"}) {
        unsigned char* p = zip.getFileData(name, &n);
        if (p && n > 0 && p[n - 1] == 0xEE && p[0] == 0xEE) n = 0;  // read the ends of the buffer
        std::free(p);
    }
    return 0;
}
