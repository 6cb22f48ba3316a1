/*
 * Supplies the display DPI, computed once and cached, and message boxes shown over the shared
 * view's SDL window. The DPI and both boxes locate the window through SGEGLView::sharedOpenGLView
 * and its window id. The boxes skip headless views and screenless drivers: sgMessageBox then logs
 * the text, and sgMessageBoxChoice answers -1.
 */
#include "SGDevice.h"

#include <SDL.h>
#include <vector>

#include "SGEGLView.h"
#include "sgLog.h"

namespace sg2d {

namespace {
// -1 means not yet computed; any value of 0 or more is returned as is until resetDPI sets -1
// again.
int s_dpi = -1;
constexpr int kFallbackDPI = 160;
}  // namespace

int SGDevice::getDPI() {
    if (s_dpi >= 0) return s_dpi;
    int dpi = kFallbackDPI;
    // Without the SDL video subsystem no display can be asked, so 160 stays. Display 0 is used
    // unless a non-headless view's window reports the display it is on.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SGEGLView* view = SGEGLView::sharedOpenGLView();
        int display = 0;
        if (view != nullptr && !view->isHeadless()) {
            if (SDL_Window* window = SDL_GetWindowFromID(view->windowId())) {
                display = SDL_GetWindowDisplayIndex(window);
                if (display < 0) display = 0;
            }
        }
        float ddpi = 0.f;
        // A failed query or a non-positive value keeps 160; otherwise the horizontal DPI is
        // truncated, e.g. 96.7 becomes 96.
        if (SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0.f) dpi = static_cast<int>(ddpi);
    }
    s_dpi = dpi;
    return s_dpi;
}

void SGDevice::resetDPI() {
    s_dpi = -1;
}

namespace {
// Drivers that show nothing to anyone: a box there would wait for a click that never comes.
bool driverHasNoScreen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
}
}  // namespace

void sgMessageBox(const char* message, const char* title) {
    const char* text = message != nullptr ? message : "";
    const char* heading = title != nullptr ? title : "";
    SGEGLView* view = SGEGLView::sharedOpenGLView();
    SDL_Window* window = nullptr;
    if (view != nullptr && !view->isHeadless() && !driverHasNoScreen()) window = SDL_GetWindowFromID(view->windowId());
    // When SDL cannot show the box it returns nonzero, and the text falls through to the log.
    if (window != nullptr && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, heading, text, window) == 0) {
        return;
    }
    sgLog("%s: %s", heading, text);
}

}  // namespace sg2d

namespace sg2d {

int sgMessageBoxChoice(const char* title, const char* message, const char* const* buttons, int count,
                       int cancelIndex) {
    SGEGLView* view = SGEGLView::sharedOpenGLView();
    SDL_Window* window = nullptr;
    if (view != nullptr && !view->isHeadless() && !driverHasNoScreen()) window = SDL_GetWindowFromID(view->windowId());
    if (window == nullptr || buttons == nullptr || count <= 0) return -1;
    // Button ids equal their indices, so the id SDL reports back indexes buttons directly; a
    // cancelIndex outside 0..count-1 gives Escape to no button.
    std::vector<SDL_MessageBoxButtonData> data(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        data[i].flags = i == cancelIndex ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
        data[i].buttonid = i;
        data[i].text = buttons[i] != nullptr ? buttons[i] : "";
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = window;
    box.title = title != nullptr ? title : "";
    box.message = message != nullptr ? message : "";
    box.numbuttons = count;
    box.buttons = data.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) return -1;
    return chosen;  // -1 when the box was closed without a button
}

}  // namespace sg2d
