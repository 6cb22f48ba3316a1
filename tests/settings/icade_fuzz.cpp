// Any bytes as cabinet texts (one per line): the reader never crashes, sends only its buttons' codes, one
// event per text at most, and keeps its text count inside a cycle.
#include "iCadeReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "SGDirector.h"
#include "SGKeyDispatchers.h"
#include "SGObject.h"
#include "platform_profile.h"

namespace {

class Counter : public sg2d::SGObject, public sg2d::SGKeyboardDelegate {
 public:
  void onKeyPressed(int code, void*) override { check(code); }
  void onKeyReleased(int code, void*) override { check(code); }
  void check(int code) {
    ++events;
    static const int allowed[] = {-72, -73, -74, -75, 96, 97, 23, 98, -85, 108};
    bool ok = false;
    for (int a : allowed) ok = ok || a == code;
    if (!ok) std::abort();
  }
  int events = 0;
};

struct Setup {
  Setup() {
    PlatformProfile::getInstance().setAppId(2);
    counter = new Counter();
    sg2d::SGDirector::sharedDirector()->getKeyboardDispatcher()->addDelegate(counter);
  }
  Counter* counter;
  iCadeReader reader;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const int before = setup.counter->events;
    setup.reader.insertText(bytes.substr(start, end - start));
    if (setup.counter->events - before > 1) std::abort();
    if (iCadeReader::textCount() < 0 || iCadeReader::textCount() >= iCadeReader::kTextsPerCycle) std::abort();
    start = end + 1;
  }
  return 0;
}
