// With KEYCONFIG_PICTURES set to a folder, the tests of the editor and the remapping screen leave their frames
// there as PNG files, to look at the screens.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGImage.h"

namespace settings_test {

inline void keepPicture(const std::string& name) {
  const char* dir = std::getenv("KEYCONFIG_PICTURES");
  if (dir == nullptr) return;
  const sg2d::SGSize win = sg2d::SGDirector::sharedDirector()->getWinSize();
  const int w = int(win.width), h = int(win.height);
  sg2d::SGEGLView* view = sg2d::SGEGLView::sharedOpenGLView();
  view->makeCurrent();
  std::vector<std::uint8_t> rows = view->readPixels(0, 0, w, h), flipped(rows.size());
  if (rows.size() < size_t(w) * h * 4) return;
  for (int y = 0; y < h; ++y) std::copy_n(&rows[size_t(h - 1 - y) * w * 4], w * 4, &flipped[size_t(y) * w * 4]);
  sg2d::SGImage* image = new sg2d::SGImage();
  if (image->initWithImageData(flipped.data(), int(flipped.size()), sg2d::SGImage::kImageFormatRawData, w, h))
    image->saveToFile((std::string(dir) + "/" + name + ".png").c_str(), false);
  image->release();
}

}  // namespace settings_test
