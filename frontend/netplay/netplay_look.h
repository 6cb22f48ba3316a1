// What the netplay screens share in looks and touch order: flat signature colours (the dialogs 200-202,
// the picker 210-212) and the priorities that put a modal window above every screen's menus.
#pragma once

#include "SGMenu.h"
#include "sgTypes.h"
#include "frontend_assets.h"

namespace netplaylook {

inline sg2d::Color3B colour(int i) {
  const frontend_assets::Rgb c = frontend_assets::signatureColour(i);
  return sg2d::Color3B{c.r, c.g, c.b};
}

constexpr int kShadePriority = sg2d::kSGMenuHandlerPriority - 1;  // the dimmed window takes every touch
constexpr int kButtonPriority = sg2d::kSGMenuHandlerPriority - 2;

}  // namespace netplaylook
