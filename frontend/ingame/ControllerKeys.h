// The key-code mapping of the stored "currentController", for the game and for the menus. A unit of its
// own: the controller classes and the emulation host each bring a singleton template of the same name.
#pragma once

namespace InGameKeys {
void loadGameKeycodes();
void loadMenuKeycodes();
}  // namespace InGameKeys
