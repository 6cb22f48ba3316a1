// GL ES extension entry points, looked up through the platform's GL loader so that the rendering code needs
// no window-system header.
#pragma once

namespace sg2d {

// The address of a GL (extension) function of the current context's API, or null when it has none.
void* sgGLGetProcAddress(const char* name);

}  // namespace sg2d
