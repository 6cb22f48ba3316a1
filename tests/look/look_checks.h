// What a player sees, measured on the running scene: the boxes of its buttons and texts in window points, and
// how well each text stands out from the pixels drawn right around its letters.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SGLabelTTF.h"
#include "SGNode.h"

namespace look {

// The running scene (or the one a transition brings in) and its first layer.
sg2d::SGNode* runningSceneNode();
sg2d::SGNode* runningLayer();

struct Drawn {
  enum Kind { kButton, kText, kPicture } kind;
  sg2d::SGNode* node;
  sg2d::SGRect box;             // window points, y upwards
  std::string text;             // a text's string; a button's own label, if any
  sg2d::SGNode* owner = nullptr;  // a text's button when it is the button's child
};

// The visible buttons (menu items), non-empty opaque texts and pictures (other sprites, not those a button or a
// control is drawn with) under the node.
std::vector<Drawn> collect(sg2d::SGNode* root);

// No two buttons overlap, no two texts overlap, a text over a button or a picture and a button over a picture
// lie wholly on it, and no button or text runs out of the window.
void expectLaidOut(const std::vector<Drawn>& drawn);

// How a text stands out from its ground: the ground is the median lightness in the text's box; the letters
// are the pixels there with a contrast ratio of at least 3:1 to that ground.
struct Legibility {
  int area = 0;
  int strong = 0;
  double strongShare() const { return area > 0 ? double(strong) / area : 0.0; }
};
Legibility legibilityOf(sg2d::SGLabelTTF* label);

// Relative luminance (0..1) and contrast ratio (1..21) as the web accessibility guidelines define them.
double luminance(int r, int g, int b);
double contrast(double l1, double l2);

// Every text reads: enough of its box contrasts with the ground it stands on.
void expectReadable(const std::vector<Drawn>& drawn);

}  // namespace look
