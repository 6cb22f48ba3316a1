// Installs the online screens: the Game Center section into the scene factory, and the achievements and
// high-score screen as the one the in-game scenes lead to after a game.
#pragma once

namespace OnlineScenes {
void install();
}  // namespace OnlineScenes
