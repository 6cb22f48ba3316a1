// A small X11 client for the smoke test of the real binary under Xvfb: finds the program's window, types
// keys into it, and takes a screenshot (PNG) with a check that the emulated machine's picture is on it.
//   x11_probe wait SECONDS             prints the window id once a window of at least 200 x 150 is mapped
//   x11_probe key WINDOW NAME          presses and releases the key (an X keysym name, e.g. Left, Return)
//   x11_probe shot WINDOW FILE.png [BACKGROUND]
//                                      writes the window's pixels; exit 3 when the machine's backdrop bands
//                                      are not on it or, with the name of a front-end background, when that
//                                      background's signature square (bottom left) is not
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

int wait(Display* d, double seconds) {
  for (int i = 0; i < int(seconds * 10); ++i) {
    long area = 0;
    if (Window w = biggestMapped(d, DefaultRootWindow(d), &area)) {
      std::printf("%lu\n", w);
      return 0;
    }
    usleep(100000);
  }
  std::fprintf(stderr, "x11_probe: no window within %.0f s\n", seconds);
  return 1;
}

int key(Display* d, Window w, const char* name) {
  const KeySym sym = XStringToKeysym(name);
  if (sym == NoSymbol) {
    std::fprintf(stderr, "x11_probe: unknown key %s\n", name);
    return 2;
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XEvent e{};
  e.xkey.display = d;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(d);
  e.xkey.subwindow = None;
  e.xkey.time = CurrentTime;
  e.xkey.same_screen = True;
  e.xkey.keycode = XKeysymToKeycode(d, sym);
  for (int type : {KeyPress, KeyRelease}) {
    e.type = type;
    e.xkey.type = type;
    XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    XFlush(d);
    usleep(150000);
  }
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
    std::fprintf(stderr, "x11_probe: no background %s\n", name);
    return false;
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

int shot(Display* d, Window w, const char* path, const char* background) {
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
  if (background != nullptr) return hasSignature(rgb, a.width, a.height, background) ? 0 : 3;
  // The stand-in game's backdrop: eleven bands of 24 lines, band k the 5-bit colour (3k, 2 + k, 10 + k).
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
  std::printf("%d of 11 backdrop bands on the screenshot %s (%d x %d)\n", bandsSeen, path, a.width, a.height);
  return bandsSeen >= 6 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: x11_probe wait SECONDS | key WINDOW NAME | shot WINDOW FILE.png [BACKGROUND]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11_probe: no X display\n");
    return 2;
  }
  XSetErrorHandler(passOverVanishedWindows);
  int status = 2;
  if (std::strcmp(argv[1], "wait") == 0) status = wait(d, std::atof(argv[2]));
  else if (std::strcmp(argv[1], "key") == 0 && argc >= 4) status = key(d, std::strtoul(argv[2], nullptr, 0), argv[3]);
  else if (std::strcmp(argv[1], "shot") == 0 && argc >= 4) status = shot(d, std::strtoul(argv[2], nullptr, 0), argv[3], argc >= 5 ? argv[4] : nullptr);
  XCloseDisplay(d);
  return status;
}
