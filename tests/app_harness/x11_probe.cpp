// A small X11 client for the end-to-end tests of the real binary under Xvfb: finds the program's window,
// types keys into it, moves the keyboard focus, and takes a screenshot (PNG) with checks of what is on it.
//   x11_probe wait SECONDS [PID]       prints the window id once a window of at least 200 x 150 is mapped
//                                      (with PID: one of that process, by its _NET_WM_PID)
//   x11_probe key WINDOW NAME          presses and releases the key (an X keysym name, e.g. Left, Return)
//   x11_probe type WINDOW TEXT         types the text (printable ASCII), shifted where the keymap asks
//   x11_probe focus WINDOW|none        gives the keyboard focus to the window, or to nobody
//   x11_probe move WINDOW X Y          moves the window (two windows side by side both show whole: the
//                                      server keeps no pixels of a covered part)
//   x11_probe shot WINDOW FILE.png [CHECK...]
//                                      writes the window's pixels; exit 3 when a check fails. A check is
//                                      "machine" (the stand-in game's backdrop bands; the default), the name
//                                      of a front-end background (its signature floor, bottom left), +N
//                                      (the signature colour N covers a fiftieth of the window), +N@X,Y (it
//                                      fills a small square at X,Y, fractions of the window's width and
//                                      height from its top left: a flat button there), or !CHECK (CHECK fails)
//   x11_probe change WINDOW NAME SECONDS X0,Y0,X1,Y1
//                                      presses the key and watches the rectangle (fractions of the window)
//                                      until its pixels differ from before the press; prints the milliseconds
//                                      from the press to the change; exit 3 when nothing changed in SECONDS
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "frontend_assets.h"

namespace {

// A window may go between its listing and the look at it (the program makes and drops windows while it
// starts): that is no error, the call fails and the window is passed over. Other errors are told.
int passOverVanishedWindows(Display*, XErrorEvent* error) {
  if (error->error_code != BadWindow && error->error_code != BadDrawable)
    std::fprintf(stderr, "x11_probe: X error %d (request %d)\n", error->error_code, error->request_code);
  return 0;
}

Window biggestMapped(Display* d, Window w, long* bestArea) {
  Window best = 0;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    const long area = long(a.width) * a.height;
    if (a.width >= 200 && a.height >= 150 && area > *bestArea) {
      *bestArea = area;
      best = children[i];
    }
  }
  if (children) XFree(children);
  return best;
}

bool ownedBy(Display* d, Window w, unsigned long pid) {
  const Atom property = XInternAtom(d, "_NET_WM_PID", True);
  if (property == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                       &data) == Success;
  const bool owned = read && data != nullptr && format == 32 && count == 1 &&
                     *reinterpret_cast<unsigned long*>(data) == pid;
  if (data) XFree(data);
  return owned;
}

// The biggest mapped window of the process, among the root's children.
Window mappedOf(Display* d, unsigned long pid) {
  Window best = 0, root, parent, *children = nullptr;
  unsigned count = 0;
  long bestArea = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    if (a.width < 200 || a.height < 150 || long(a.width) * a.height <= bestArea || !ownedBy(d, children[i], pid))
      continue;
    bestArea = long(a.width) * a.height;
    best = children[i];
  }
  if (children) XFree(children);
  return best;
}

int wait(Display* d, double seconds, unsigned long pid) {
  for (int i = 0; i < int(seconds * 10); ++i) {
    long area = 0;
    if (Window w = pid != 0 ? mappedOf(d, pid) : biggestMapped(d, DefaultRootWindow(d), &area)) {
      std::printf("%lu\n", w);
      return 0;
    }
    usleep(100000);
  }
  std::fprintf(stderr, "x11_probe: no window within %.0f s\n", seconds);
  return 1;
}

// The key's event to the window. A keysym on the second level of its key (':' over ';') is sent with Shift
// held.
XEvent keyEvent(Display* d, Window w, KeySym sym) {
  XEvent e{};
  e.xkey.display = d;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.subwindow = None;
  e.xkey.time = CurrentTime;
  e.xkey.same_screen = True;
  e.xkey.keycode = XKeysymToKeycode(d, sym);
  if (XkbKeycodeToKeysym(d, e.xkey.keycode, 0, 0) != sym && XkbKeycodeToKeysym(d, e.xkey.keycode, 0, 1) == sym)
    e.xkey.state = ShiftMask;
  return e;
}

void send(Display* d, XEvent& e, int type) {
  e.type = type;
  e.xkey.type = type;
  XSendEvent(d, e.xkey.window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  XFlush(d);
}

// The pause after each event of a key, in microseconds.
constexpr useconds_t kKeyPause = 150000;

void press(Display* d, Window w, KeySym sym) {
  XEvent e = keyEvent(d, w, sym);
  for (int type : {KeyPress, KeyRelease}) {
    send(d, e, type);
    usleep(kKeyPause);
  }
}

int key(Display* d, Window w, const char* name) {
  const KeySym sym = XStringToKeysym(name);
  if (sym == NoSymbol) {
    std::fprintf(stderr, "x11_probe: unknown key %s\n", name);
    return 2;
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  press(d, w, sym);
  return 0;
}

// Printable ASCII is its own keysym.
int type(Display* d, Window w, const char* text) {
  for (const char* c = text; *c; ++c)
    if (*c < 0x20 || *c > 0x7e || XKeysymToKeycode(d, KeySym(*c)) == 0) {
      std::fprintf(stderr, "x11_probe: cannot type the character %d\n", *c);
      return 2;
    }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  for (const char* c = text; *c; ++c) press(d, w, KeySym(*c));
  return 0;
}

// "none": no window has the keyboard focus (the program sees it go as when another window takes it).
int focus(Display* d, const char* window) {
  const bool none = std::strcmp(window, "none") == 0;
  XSetInputFocus(d, none ? None : std::strtoul(window, nullptr, 0), RevertToNone, CurrentTime);
  XSync(d, False);
  return 0;
}

bool writePng(const char* path, int w, int h, const std::vector<unsigned char>& rgb) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * w * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// The background's tinted floor fills the bottom of the picture (a sixth of its shorter side high); the
// picture is fitted to the window, so the floor scales with the window's height. Its bottom-left is read.
bool hasSignature(const std::vector<unsigned char>& rgb, int w, int h, const char* name) {
  int index = -1;
  for (size_t i = 0; i < frontend_assets::kBackgrounds.size(); ++i)
    if (std::string(frontend_assets::kBackgrounds[i].name) == name) index = int(i);
  if (index < 0) {
    // Told apart from a check that fails, which "!" would turn into one that holds.
    std::fprintf(stderr, "x11_probe: no background %s\n", name);
    std::exit(2);
  }
  const frontend_assets::Rgb want = frontend_assets::backgroundColour(index);
  const int side = h / 6;
  long hits = 0, total = 0;
  for (int y = h - side + 6; y < h - 6; ++y)
    for (int x = 6; x < side - 6 && x < w; ++x) {
      const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
      hits += std::abs(p[0] - want.r) <= 6 && std::abs(p[1] - want.g) <= 6 && std::abs(p[2] - want.b) <= 6;
      ++total;
    }
  std::printf("%ld of %ld pixels of the %s signature\n", hits, total, name);
  return total > 0 && hits * 10 >= total * 9;
}

// The stand-in game's backdrop: eleven bands of 24 lines, band k the 5-bit colour (3k, 2 + k, 10 + k).
bool hasMachinePicture(const std::vector<unsigned char>& rgb) {
  int bandsSeen = 0;
  for (int k = 0; k < 11; ++k) {
    const int want[3] = {(3 * k) * 255 / 31, (2 + k) * 255 / 31, (10 + k) * 255 / 31};
    long hits = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(int(rgb[i + c]) - want[c]) <= 9;
      hits += near;
    }
    if (hits >= 400) ++bandsSeen;
    std::printf("band %d: %ld pixels\n", k, hits);
  }
  std::printf("%d of 11 backdrop bands\n", bandsSeen);
  return bandsSeen >= 6;
}

// The flat panels of the netplay screens are drawn in signature colours, unshaded.
long colourPixels(const std::vector<unsigned char>& rgb, int index) {
  const frontend_assets::Rgb want = frontend_assets::signatureColour(index);
  long hits = 0;
  for (size_t i = 0; i < rgb.size(); i += 3)
    hits += std::abs(rgb[i] - want.r) <= 6 && std::abs(rgb[i + 1] - want.g) <= 6 &&
            std::abs(rgb[i + 2] - want.b) <= 6;
  return hits;
}

// Nine in ten pixels of a 9 x 9 square: a button's flat body, clear of its outline and its text.
bool colourAt(const std::vector<unsigned char>& rgb, int w, int h, int index, double fx, double fy) {
  const frontend_assets::Rgb want = frontend_assets::signatureColour(index);
  const int cx = int(fx * w), cy = int(fy * h);
  int hits = 0, total = 0;
  for (int y = cy - 4; y <= cy + 4; ++y)
    for (int x = cx - 4; x <= cx + 4; ++x) {
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
      hits += std::abs(p[0] - want.r) <= 6 && std::abs(p[1] - want.g) <= 6 && std::abs(p[2] - want.b) <= 6;
      ++total;
    }
  std::printf("%d of 81 pixels of the signature colour %d at %g,%g\n", hits, index, fx, fy);
  return total == 81 && hits * 10 >= total * 9;
}

bool check(const std::vector<unsigned char>& rgb, int w, int h, const char* what) {
  if (what[0] == '!') {
    const bool holds = check(rgb, w, h, what + 1);
    std::printf("%s: %s\n", what, holds ? "fails" : "holds");
    return !holds;
  }
  if (std::strcmp(what, "machine") == 0) return hasMachinePicture(rgb);
  if (what[0] == '+' && std::strchr(what, '@') != nullptr) {
    int index = 0;
    double fx = 0, fy = 0;
    char end = 0;
    if (std::sscanf(what, "+%d@%lf,%lf%c", &index, &fx, &fy, &end) != 3 || fx < 0 || fx > 1 || fy < 0 || fy > 1) {
      std::fprintf(stderr, "x11_probe: cannot read the check %s\n", what);
      std::exit(2);
    }
    return colourAt(rgb, w, h, index, fx, fy);
  }
  if (what[0] == '+') {
    const long hits = colourPixels(rgb, std::atoi(what + 1));
    std::printf("%ld pixels of the signature colour %s\n", hits, what + 1);
    return hits * 50 >= long(w) * h;
  }
  return hasSignature(rgb, w, h, what);
}

int move(Display* d, Window w, int x, int y) {
  XMoveWindow(d, w, x, y);
  XSync(d, False);
  return 0;
}

int shot(Display* d, Window w, const char* path, char** checks, int count) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 2;
  XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "x11_probe: cannot read the window\n");
    return 2;
  }
  std::vector<unsigned char> rgb(size_t(a.width) * a.height * 3);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      unsigned char* o = &rgb[(size_t(y) * a.width + x) * 3];
      o[0] = (p >> 16) & 0xFF;
      o[1] = (p >> 8) & 0xFF;
      o[2] = p & 0xFF;
    }
  XDestroyImage(image);
  if (!writePng(path, a.width, a.height, rgb)) {
    std::fprintf(stderr, "x11_probe: cannot write %s\n", path);
    return 2;
  }
  std::printf("screenshot %s (%d x %d)\n", path, a.width, a.height);
  bool ok = count > 0 || check(rgb, a.width, a.height, "machine");
  for (int i = 0; i < count; ++i) ok = check(rgb, a.width, a.height, checks[i]) && ok;
  return ok ? 0 : 3;
}

// The rectangle's pixels as the server has them now; empty when the window cannot be read.
std::vector<unsigned long> pixelsOf(Display* d, Window w, int x, int y, int width, int height) {
  std::vector<unsigned long> out;
  XImage* image = XGetImage(d, w, x, y, width, height, AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(size_t(width) * height);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) out.push_back(XGetPixel(image, i, j));
  XDestroyImage(image);
  return out;
}

using Clock = std::chrono::steady_clock;

// Only the rectangle is read, every few milliseconds: a whole screenshot takes longer than the change may.
// The release follows the press after the same pause as with "key", whether or not the change came first.
int change(Display* d, Window w, const char* name, double seconds, const char* rect) {
  const KeySym sym = XStringToKeysym(name);
  double f[4];
  char end = 0;
  if (sym == NoSymbol ||
      std::sscanf(rect, "%lf,%lf,%lf,%lf%c", &f[0], &f[1], &f[2], &f[3], &end) != 4 || f[0] < 0 || f[2] > 1 ||
      f[1] < 0 || f[3] > 1 || f[0] >= f[2] || f[1] >= f[3]) {
    std::fprintf(stderr, "x11_probe: cannot read the key %s or the rectangle %s\n", name, rect);
    return 2;
  }
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 2;
  const int x = int(f[0] * a.width), y = int(f[1] * a.height);
  const int width = std::max(1, int(f[2] * a.width) - x), height = std::max(1, int(f[3] * a.height) - y);
  const std::vector<unsigned long> before = pixelsOf(d, w, x, y, width, height);
  if (before.empty()) {
    std::fprintf(stderr, "x11_probe: cannot read the window\n");
    return 2;
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XEvent e = keyEvent(d, w, sym);
  send(d, e, KeyPress);
  const auto pressed = Clock::now();
  const auto release = pressed + std::chrono::microseconds(kKeyPause);
  const auto last = pressed + std::chrono::duration<double>(seconds);
  bool released = false, changed = false;
  double ms = 0;
  while (!changed && Clock::now() < last) {
    if (!released && Clock::now() >= release) {
      send(d, e, KeyRelease);
      released = true;
    }
    usleep(2000);
    const auto seen = Clock::now();
    const std::vector<unsigned long> now = pixelsOf(d, w, x, y, width, height);
    changed = !now.empty() && now != before;
    ms = std::chrono::duration<double, std::milli>(seen - pressed).count();
  }
  if (!released) {
    std::this_thread::sleep_until(release);
    send(d, e, KeyRelease);
  }
  usleep(kKeyPause);
  if (!changed) {
    std::printf("no change within %g s\n", seconds);
    return 3;
  }
  std::printf("%.0f\n", ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: x11_probe wait SECONDS [PID] | key WINDOW NAME | type WINDOW TEXT | focus WINDOW|none |\n"
                 "                 move WINDOW X Y | shot WINDOW FILE.png [CHECK...] |\n"
                 "                 change WINDOW NAME SECONDS X0,Y0,X1,Y1\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_probe: no X display\n");
    return 2;
  }
  XSetErrorHandler(passOverVanishedWindows);
  int status = 2;
  const char* command = argv[1];
  const Window window = std::strtoul(argv[2], nullptr, 0);
  if (std::strcmp(command, "wait") == 0)
    status = wait(d, std::atof(argv[2]), argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 0);
  else if (std::strcmp(command, "key") == 0 && argc >= 4)
    status = key(d, window, argv[3]);
  else if (std::strcmp(command, "type") == 0 && argc >= 4)
    status = type(d, window, argv[3]);
  else if (std::strcmp(command, "focus") == 0)
    status = focus(d, argv[2]);
  else if (std::strcmp(command, "move") == 0 && argc >= 5)
    status = move(d, window, std::atoi(argv[3]), std::atoi(argv[4]));
  else if (std::strcmp(command, "change") == 0 && argc >= 6)
    status = change(d, window, argv[3], std::atof(argv[4]), argv[5]);
  else if (std::strcmp(command, "shot") == 0 && argc >= 4)
    status = shot(d, window, argv[3], argv + 4, argc - 4);
  XCloseDisplay(d);
  return status;
}
