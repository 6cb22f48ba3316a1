// Installs the menu scenes into the scene factory under their scene ids.
#pragma once

namespace MenuScenes {
void install();
}  // namespace MenuScenes
