#include "SGEventPump.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "SGApplication.h"
#include "SGDirector.h"
#include "SGDirectorCaller.h"
#include "SGEGLView.h"
#include "SGIMEDispatcher.h"
#include "SGKeyDispatchers.h"

namespace sg2d {

namespace {

constexpr unsigned int kKeypadBack = 1;

// SDL keys and the engine's key codes (the codes the key bindings and their labels use).
struct KeyEntry {
    SDL_Keycode sdl;
    int code;
};
constexpr KeyEntry kKeyTable[] = {
    {SDLK_0, 0},           {SDLK_1, -1},          {SDLK_2, -2},          {SDLK_3, -3},
    {SDLK_4, -4},          {SDLK_5, -5},          {SDLK_6, -6},          {SDLK_7, -7},
    {SDLK_8, -8},          {SDLK_9, -9},          {SDLK_a, -10},         {SDLK_b, -11},
    {SDLK_c, -12},         {SDLK_d, -13},         {SDLK_e, -14},         {SDLK_f, -15},
    {SDLK_g, -16},         {SDLK_h, -17},         {SDLK_i, -18},         {SDLK_j, -19},
    {SDLK_k, -20},         {SDLK_l, -21},         {SDLK_m, -22},         {SDLK_n, -23},
    {SDLK_o, -24},         {SDLK_p, -25},         {SDLK_q, -26},         {SDLK_r, -27},
    {SDLK_s, -28},         {SDLK_t, -29},         {SDLK_u, -30},         {SDLK_v, -31},
    {SDLK_w, -32},         {SDLK_x, -33},         {SDLK_y, -34},         {SDLK_z, -35},
    {SDLK_F1, -36},        {SDLK_F2, -37},        {SDLK_F3, -38},        {SDLK_F4, -39},
    {SDLK_F5, -40},        {SDLK_F6, -41},        {SDLK_F7, -42},        {SDLK_F8, -43},
    {SDLK_F9, -44},        {SDLK_F10, -45},       {SDLK_F11, -46},       {SDLK_F12, -47},
    {SDLK_F13, -48},       {SDLK_F14, -49},       {SDLK_F15, -50},       {SDLK_F16, -51},
    {SDLK_F17, -52},       {SDLK_F18, -53},       {SDLK_F19, -54},       {SDLK_F20, -55},
    {SDLK_KP_0, -56},      {SDLK_KP_1, -57},      {SDLK_KP_2, -58},      {SDLK_KP_3, -59},
    {SDLK_KP_4, -60},      {SDLK_KP_5, -61},      {SDLK_KP_6, -62},      {SDLK_KP_7, -63},
    {SDLK_KP_8, -64},      {SDLK_KP_9, -65},      {SDLK_KP_PERIOD, -66}, {SDLK_KP_DIVIDE, -67},
    {SDLK_KP_ENTER, -68},  {SDLK_KP_MINUS, -69},  {SDLK_KP_MULTIPLY, -70}, {SDLK_KP_PLUS, -71},
    {SDLK_UP, -72},        {SDLK_RIGHT, -73},     {SDLK_DOWN, -74},      {SDLK_LEFT, -75},
    {SDLK_HOME, -83},      {SDLK_LALT, -85},      {SDLK_LSHIFT, -87},    {SDLK_RSHIFT, -88},
    {SDLK_SPACE, -89},     {SDLK_TAB, -90},       {SDLK_RETURN, 4},      {SDLK_LCTRL, 23},
    {SDLK_CAPSLOCK, 96},   {SDLK_LGUI, 97},       {SDLK_RCTRL, 98},      {SDLK_DELETE, 102},
    {SDLK_END, 103},       {SDLK_RALT, 108},
};

bool s_mouseDown = false;
float s_mouseX = 0.f;  // last position of the mouse touch, in pixels
float s_mouseY = 0.f;
bool s_minimised = false;

SGEGLView* viewFor(Uint32 windowId) {
    SGEGLView* view = SGEGLView::sharedOpenGLView();
    if (view == nullptr) return nullptr;
    // Headless views take every event (they are how tests drive input); a window only its own.
    if (!view->isHeadless() && windowId != 0 && windowId != view->windowId()) return nullptr;
    return view;
}

void touch(SGEGLView* view, int phase, int id, float x, float y) {
    switch (phase) {
        case 0: view->handleTouchesBegin(1, &id, &x, &y); break;
        case 1: view->handleTouchesMove(1, &id, &x, &y); break;
        case 2: view->handleTouchesEnd(1, &id, &x, &y); break;
        default: view->handleTouchesCancel(1, &id, &x, &y); break;
    }
}

int fingerIdentity(SDL_FingerID finger) {
    // The low 31 bits; never the mouse's identity.
    const int id = static_cast<int>(static_cast<std::uint64_t>(finger) & 0x7fffffffu);
    return id == SGEventPump::kMouseTouchId ? id + 1 : id;
}

void handleFinger(const SDL_TouchFingerEvent& e) {
    SGEGLView* view = viewFor(e.windowID);
    if (view == nullptr) return;
    // Finger positions are fractions of the window; the engine wants drawable pixels.
    const SGSize& frame = view->getFrameSize();
    const float x = e.x * frame.width;
    const float y = e.y * frame.height;
    const int phase = e.type == SDL_FINGERDOWN ? 0 : e.type == SDL_FINGERMOTION ? 1 : 2;
    touch(view, phase, fingerIdentity(e.fingerId), x, y);
}

void handleMouse(const SDL_Event& e) {
    Uint32 which = 0, windowId = 0;
    int x = 0, y = 0;
    int phase = -1;
    if (e.type == SDL_MOUSEMOTION) {
        which = e.motion.which;
        windowId = e.motion.windowID;
        x = e.motion.x;
        y = e.motion.y;
        if (s_mouseDown && (e.motion.state & SDL_BUTTON_LMASK) != 0) phase = 1;
    } else {
        which = e.button.which;
        windowId = e.button.windowID;
        x = e.button.x;
        y = e.button.y;
        if (e.button.button != SDL_BUTTON_LEFT) return;
        if (e.type == SDL_MOUSEBUTTONDOWN && !s_mouseDown) phase = 0;
        if (e.type == SDL_MOUSEBUTTONUP && s_mouseDown) phase = 2;
    }
    // Touch screens also send made-up mouse events; the finger events already carry those touches.
    if (which == SDL_TOUCH_MOUSEID || phase < 0) return;
    SGEGLView* view = viewFor(windowId);
    if (view == nullptr) return;
    const float scale = view->getContentScaleFactor();
    s_mouseDown = phase != 2;
    s_mouseX = static_cast<float>(x) * scale;
    s_mouseY = static_cast<float>(y) * scale;
    touch(view, phase, SGEventPump::kMouseTouchId, s_mouseX, s_mouseY);
}

void cancelMouseTouch() {
    if (!s_mouseDown) return;
    s_mouseDown = false;
    if (SGEGLView* view = SGEGLView::sharedOpenGLView()) {
        int id = SGEventPump::kMouseTouchId;
        view->handleTouchesCancel(1, &id, &s_mouseX, &s_mouseY);
    }
}

void handleKey(const SDL_KeyboardEvent& e) {
    if (e.repeat != 0) return;  // a held key is one press for the game
    const bool down = e.type == SDL_KEYDOWN;
    if (!SGDirector::hasSharedDirector()) return;
    SGDirector* director = SGDirector::sharedDirector();
    if (e.keysym.sym == SDLK_ESCAPE) {
        if (down && director->getKeypadDispatcher() != nullptr) {
            director->getKeypadDispatcher()->dispatchKeypadEvent(kKeypadBack);
        }
        return;
    }
    SGEGLView* view = viewFor(e.windowID);
    if (view != nullptr && view->isIMEKeyboardOpen()) {
        // While an edit box takes text, keys edit it and do not reach the game.
        if (!down) return;
        if (e.keysym.sym == SDLK_BACKSPACE) SGIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
        if (e.keysym.sym == SDLK_RETURN || e.keysym.sym == SDLK_KP_ENTER) {
            SGIMEDispatcher::sharedDispatcher()->dispatchInsertText("\n", 1);
        }
        return;
    }
    const std::optional<int> code = SGEventPump::engineKeyCode(e.keysym.sym);
    if (!code || director->getKeyboardDispatcher() == nullptr) return;
    director->getKeyboardDispatcher()->dispatchKeyboardEvent(*code, down, nullptr);
}

void handleText(const SDL_TextInputEvent& e) {
    SGEGLView* view = viewFor(e.windowID);
    if (view == nullptr || !view->isIMEKeyboardOpen()) return;
    const int length = static_cast<int>(strnlen(e.text, sizeof e.text));
    SGIMEDispatcher::sharedDispatcher()->dispatchInsertText(e.text, length);
}

void endTheProgram() {
    SGApplication::postEvent(SGAppEvent::WillTerminate);
    if (SGDirector::hasSharedDirector()) {
        // The director's end closes the view and then the loop.
        SGDirector::sharedDirector()->end();
    } else {
        SGDirectorCaller::sharedDirectorCaller()->stop();
    }
}

void handleWindow(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (SGEGLView* view = viewFor(e.windowID)) view->handleResize();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            cancelMouseTouch();
            if (!s_minimised) {
                s_minimised = true;
                SGApplication::postEvent(SGAppEvent::DidEnterBackground);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (s_minimised) {
                s_minimised = false;
                SGApplication::postEvent(SGAppEvent::WillEnterForeground);
            }
            if (SGEGLView* view = viewFor(e.windowID)) view->handleResize();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            cancelMouseTouch();
            SGApplication::postEvent(SGAppEvent::WillResignActive);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SGApplication::postEvent(SGAppEvent::DidBecomeActive);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // While the animation runs the next frame repaints anyway; while it is stopped the window is
            // drawn once more as it was.
            if (viewFor(e.windowID) != nullptr && SGDirector::hasSharedDirector()) {
                auto* director = dynamic_cast<SGDisplayLinkDirector*>(SGDirector::sharedDirector());
                if (director != nullptr && director->isAnimationStopped()) {
                    if (SGEGLView* view = SGEGLView::sharedOpenGLView()) view->makeCurrent();
                    director->redrawFrame();
                }
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            endTheProgram();
            break;
        default:
            break;
    }
}

void handleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            handleFinger(e.tfinger);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            handleMouse(e);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleKey(e.key);
            break;
        case SDL_TEXTINPUT:
            handleText(e.text);
            break;
        case SDL_WINDOWEVENT:
            handleWindow(e.window);
            break;
        case SDL_APP_LOWMEMORY:
            if (SGDirector::hasSharedDirector()) SGDirector::sharedDirector()->purgeCachedData();
            SGApplication::postEvent(SGAppEvent::LowMemory);
            break;
        case SDL_QUIT:
            endTheProgram();
            break;
        default:
            break;
    }
}

bool ensureEvents() {
    return SDL_WasInit(SDL_INIT_EVENTS) != 0 || SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

}  // namespace

void SGEventPump::pumpEvents() {
    if (!ensureEvents()) return;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) handleEvent(e);
}

std::optional<int> SGEventPump::engineKeyCode(std::int32_t sdlKey) {
    for (const KeyEntry& entry : kKeyTable) {
        if (entry.sdl == sdlKey) return entry.code;
    }
    return std::nullopt;
}

namespace sg_event_injection {

namespace {
Uint32 currentWindowId() {
    SGEGLView* view = SGEGLView::sharedOpenGLView();
    return view != nullptr ? view->windowId() : 0;
}
bool push(SDL_Event& e) {
    return ensureEvents() && SDL_PushEvent(&e) == 1;
}
}  // namespace

bool pushFinger(int phase, std::int64_t fingerId, float x, float y) {
    SDL_Event e{};
    e.type = phase == 0 ? SDL_FINGERDOWN : phase == 1 ? SDL_FINGERMOTION : SDL_FINGERUP;
    e.tfinger.fingerId = fingerId;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = phase == 2 ? 0.f : 1.f;
    e.tfinger.windowID = currentWindowId();
    return push(e);
}

bool pushMouseButton(bool down, int button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    e.button.windowID = currentWindowId();
    return push(e);
}

bool pushMouseMotion(int x, int y, bool leftHeld) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = leftHeld ? SDL_BUTTON_LMASK : 0;
    e.motion.windowID = currentWindowId();
    return push(e);
}

bool pushKey(bool down, std::int32_t sdlKey, bool repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sdlKey;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sdlKey);
    e.key.windowID = currentWindowId();
    return push(e);
}

bool pushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8 != nullptr ? utf8 : "");
    e.text.windowID = currentWindowId();
    return push(e);
}

bool pushWindowEvent(int sdlWindowEvent, int data1, int data2) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(sdlWindowEvent);
    e.window.data1 = data1;
    e.window.data2 = data2;
    e.window.windowID = currentWindowId();
    return push(e);
}

bool pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return push(e);
}

}  // namespace sg_event_injection

}  // namespace sg2d
