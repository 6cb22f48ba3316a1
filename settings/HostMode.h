// The emulation host as the input devices see it. A unit of its own: the host's singleton template and the
// settings' one share a name, so no source may include both headers.
#pragma once

class GameManager;

// The host, made (with its thread) on first use.
GameManager* emulationHost();
// The host's emulation mode: 0 idle (menus), 1 intro demo, 2 game, 3 replay, 4 how-to-play demo.
int emulationMode(const GameManager* host);
