// The event pump's way into the game controllers (platform layer only: it speaks SDL).
#pragma once

#include <SDL.h>

namespace sg2d {

// Handles a controller event; false when the event is not one of the controllers'.
bool sgHandleGameControllerEvent(const SDL_Event& event);

}  // namespace sg2d
