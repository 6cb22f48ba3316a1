#include "MenuScenes.h"

#include "SceneFactory.h"

namespace MenuScenes {

void install() {}

}  // namespace MenuScenes
