// The controller set-up the touch-control choice makes. Apart from the scenes because the controllers'
// header and the emulation host's cannot share a translation unit (both define a Singleton template).
#pragma once

// The touch controls of player 1, with no external controller in use.
void useTouchControlsForPlayerOne();
