// Installs the director's hooks into the libraries below the application: cache purges, the GL state cache,
// the texture defaults from the configuration, blending through the state cache, and (through the platform
// layer) the main loop's interval. The application start-up and test mains call it before the director is
// made; calling it again changes nothing.
#pragma once

namespace sg2d {

void sgInstallRenderHooks();

}  // namespace sg2d
