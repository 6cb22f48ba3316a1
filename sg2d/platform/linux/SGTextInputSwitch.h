// SDL's text input is on while anyone wants it: an edit box's keyboard, or the key-input reader (the
// arcade-cabinet reader, which takes the letters its cabinet types). Text typed while no edit box has the
// keyboard goes to the reader's sink.
#pragma once

#include <functional>

namespace sg2d::SGTextInputSwitch {

enum Claimant : unsigned {
    kEditBox = 1,
    kReader = 2,
};

void claim(Claimant who, bool on);
bool isClaimed(Claimant who);
// SDL's own state.
bool isOn();
// How many times text input has been switched on since the process began.
int starts();
// Puts SDL's state back in line with the claims (after SDL changed it by itself, as its video start does).
void resync();

// Where typed text goes while no edit box takes it; an empty function drops it.
void setReaderSink(std::function<void(const char* utf8)> sink);
// The event pump's delivery to the sink.
void deliverToReader(const char* utf8);

}  // namespace sg2d::SGTextInputSwitch
