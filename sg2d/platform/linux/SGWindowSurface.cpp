// The windowed back end: an SDL2 window with an OpenGL ES 2.0 context. Colour, depth, stencil and
// multisampling are SDL attributes; a request SDL cannot meet with multisampling is retried without it.
#include <SDL.h>

#include "SGEGLView.h"
#include "SGTextInputSwitch.h"
#include "sgLog.h"

namespace sg2d {

namespace {

class WindowSurface : public SGGLSurface {
public:
    WindowSurface(SDL_Window* window, SDL_GLContext context) : m_window(window), m_context(context) {}
    ~WindowSurface() override {
        if (SDL_GL_GetCurrentContext() == m_context) SDL_GL_MakeCurrent(m_window, nullptr);
        SDL_GL_DeleteContext(m_context);
        SDL_DestroyWindow(m_window);
        // The video system stays up: a later window reuses it, and shutting it down unloads the GL driver,
        // which does not free everything it made.
    }

    bool makeCurrent() override { return SDL_GL_MakeCurrent(m_window, m_context) == 0; }
    void present() override { SDL_GL_SwapWindow(m_window); }
    void drawableSize(int* width, int* height) override { SDL_GL_GetDrawableSize(m_window, width, height); }
    void windowSize(int* width, int* height) override { SDL_GetWindowSize(m_window, width, height); }
    void requestSize(int width, int height) override { SDL_SetWindowSize(m_window, width, height); }
    unsigned int framebuffer() const override { return 0; }
    std::uint32_t windowId() const override { return SDL_GetWindowID(m_window); }
    void startTextInput() override { SGTextInputSwitch::claim(SGTextInputSwitch::kEditBox, true); }
    void stopTextInput() override { SGTextInputSwitch::claim(SGTextInputSwitch::kEditBox, false); }
    void setTextInputRect(int x, int y, int width, int height) override {
        SDL_Rect rect{x, y, width, height};
        SDL_SetTextInputRect(&rect);
    }

private:
    SDL_Window* m_window;
    SDL_GLContext m_context;
};

void setAttributes(const SGViewOptions& options, int samples) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, options.rgb565 ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, options.rgb565 ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, options.rgb565 ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, options.rgb565 ? 0 : 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, options.stencil ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
}

}  // namespace

std::unique_ptr<SGGLSurface> sgMakeWindowSurface(const SGViewOptions& options, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error != nullptr) *error = std::string("SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // With no display SDL falls back to a driver that shows nothing; unless one was asked for by name,
    // the program would run where nobody can see or reach it.
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((asked == nullptr || *asked == '\0') && driver != nullptr &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
        if (error != nullptr) {
            const char* x11 = SDL_getenv("DISPLAY");
            const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
            const char* named = x11 != nullptr && *x11 != '\0' ? x11 : wayland;
            *error = named != nullptr && *named != '\0'
                         ? std::string("the display \"") + named + "\" cannot be reached"
                         : std::string("no display: DISPLAY and WAYLAND_DISPLAY are not set");
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // One load of the GL library held for the life of the process: each GL window holds another, and the
    // last window's close would otherwise unload the driver, which does not free everything it made.
    static const bool glLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)glLoaded;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string failure;
    for (int samples : {options.samples, 0}) {
        setAttributes(options, samples);
        window = SDL_CreateWindow(options.title != nullptr ? options.title : "", SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
        if (window != nullptr) context = SDL_GL_CreateContext(window);
        if (context != nullptr) break;
        failure = SDL_GetError();
        if (window != nullptr) SDL_DestroyWindow(window);
        window = nullptr;
        if (samples == 0) break;
        sgLog("view: no context with %d samples (%s); trying without multisampling", samples, failure.c_str());
    }
    if (context == nullptr) {
        if (error != nullptr) *error = "OpenGL ES 2.0 is required: " + failure;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    // The main loop paces frames itself; waiting for the display's refresh on top would halve the rate
    // whenever the two drift.
    SDL_GL_SetSwapInterval(0);
    // SDL turns text input on with the video system; it stays off until an edit box or the key-input
    // reader asks for it.
    SGTextInputSwitch::resync();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    sgLogDebug("sg2d: surface size: %dx%d", w, h);
    return std::make_unique<WindowSurface>(window, context);
}

}  // namespace sg2d
