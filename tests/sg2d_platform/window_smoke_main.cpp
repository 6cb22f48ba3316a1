// Manual and CI smoke check: a real window opens on whatever video driver SDL picks (x11 under Xvfb in the
// test), draws a frame through the engine's view and reads the exact pixels back. Exit 0 when they match.
//   xvfb-run -a env SDL_VIDEODRIVER=x11 build/tests/sg2d_platform/sg2d_window_smoke [--hold SECONDS]
#include <GLES2/gl2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "SGEGLView.h"
#include "SGEventPump.h"

int main(int argc, char** argv) {
    double hold = 0.0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--hold") == 0) hold = std::atof(argv[i + 1]);
    }
    sg2d::SGViewOptions options;
    options.title = "corvane window check";
    options.width = 320;
    options.height = 200;
    std::string error;
    sg2d::SGEGLView* view = sg2d::SGEGLView::createWindowed(options, &error);
    if (view == nullptr) {
        std::fprintf(stderr, "no window: %s\n", error.c_str());
        return 1;
    }
    const auto size = view->getFrameSize();
    int failures = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(hold);
    do {
        sg2d::SGEventPump::pumpEvents();
        view->makeCurrent();
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.f, 0.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(40, 30, 100, 60);
        glClearColor(1.f, 1.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        const auto inside = view->readPixels(40, 30, 1, 1);
        const auto outside = view->readPixels(39, 30, 1, 1);
        failures = !(inside[0] == 255 && inside[1] == 255 && inside[2] == 0) +
                   !(outside[0] == 0 && outside[1] == 0 && outside[2] == 255);
        view->swapBuffers();
        if (hold > 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(16));
    } while (std::chrono::steady_clock::now() < until);
    std::printf("window %gx%g: %s\n", static_cast<double>(size.width), static_cast<double>(size.height),
                failures == 0 ? "drew the expected pixels" : "WRONG PIXELS");
    delete view;
    return failures == 0 ? 0 : 1;
}
