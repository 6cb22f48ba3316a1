/*
 * Walks a scene graph in drawing order to list the visible buttons, texts and pictures with their
 * boxes in window points, and drops whatever a full-window opaque picture covers. It then checks
 * those boxes against each other and against the window, and reads back the view's pixels under
 * each text to measure its contrast. collect feeds both expectLaidOut and expectReadable.
 * legibilityOf samples whatever the view last drew, so the screen must already be rendered when it
 * runs.
 */
#include "look_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "SGArray.h"
#include "SGControl.h"
#include "SGDirector.h"
#include "SGEGLView.h"
#include "SGMenuItem.h"
#include "SGScene.h"
#include "SGSprite.h"
#include "KeyConfiguration.h"
#include "SGTransition.h"

using namespace sg2d;

namespace look {

namespace {

// Takes the axis-aligned bound of the four transformed content corners, so a rotated or flipped
// node still gets a positive width and height. For example, a 100 x 20 node turned a quarter turn
// yields a 20 x 100 box.
SGRect worldBox(SGNode* node) {
  const SGSize size = node->getContentSize();
  const SGPoint corners[4] = {node->convertToWorldSpace(SGPoint(0, 0)),
                              node->convertToWorldSpace(SGPoint(size.width, 0)),
                              node->convertToWorldSpace(SGPoint(0, size.height)),
                              node->convertToWorldSpace(SGPoint(size.width, size.height))};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const SGPoint& p : corners) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return SGRect(x0, y0, x1 - x0, y1 - y0);
}

// Only direct children are searched, and the first label found wins. An item with no children, or
// with labels only deeper down, yields an empty string.
std::string labelText(SGNode* item) {
  if (item->getChildren() == nullptr) return {};
  for (unsigned i = 0; i < item->getChildren()->count(); ++i)
    if (auto* label = dynamic_cast<SGLabelTTF*>(static_cast<SGNode*>(item->getChildren()->objectAtIndex(i))))
      return label->getString();
  return {};
}

// In drawing order: children below zero first, then the node, then the others (each in z order).
void walk(SGNode* node, SGNode* owner, std::vector<Drawn>& out) {
  // Returning here skips the whole subtree, so an invisible node hides everything under it.
  if (node == nullptr || !node->isVisible()) return;
  // A control's moving parts (a slider's knob) pass over its caption by design.
  if (dynamic_cast<sg2d::extension::SGControl*>(node) != nullptr) owner = node;
  // The touch controls in the layout editor go wherever the player drags them.
  if (dynamic_cast<KeyConfigButton*>(node) != nullptr) return;
  // The children are copied and then stable-sorted, so children with equal z keep their listed
  // order.
  std::vector<SGNode*> children;
  if (node->getChildren() != nullptr)
    for (unsigned i = 0; i < node->getChildren()->count(); ++i)
      children.push_back(static_cast<SGNode*>(node->getChildren()->objectAtIndex(i)));
  std::stable_sort(children.begin(), children.end(),
                   [](SGNode* a, SGNode* b) { return a->getZOrder() < b->getZOrder(); });
  // Descendants of a menu item take the item as owner, but the node itself keeps the owner it was
  // given.
  SGNode* childOwner = owner;
  if (dynamic_cast<SGMenuItem*>(node) != nullptr) childOwner = node;
  size_t next = 0;
  // Negative-z children are walked first, so they land earlier in out, as they are drawn beneath
  // the node.
  for (; next < children.size() && children[next]->getZOrder() < 0; ++next) walk(children[next], childOwner, out);
  // Each node yields at most one entry. A sprite is recorded only when it has no owner, which
  // leaves out the sprites a button or control is drawn with.
  if (auto* item = dynamic_cast<SGMenuItem*>(node)) {
    const SGRect box = worldBox(item);
    // A wholly transparent item (a stage picture faded out) is not seen.
    if (box.size.width > 0 && box.size.height > 0 && item->getDisplayedOpacity() > 0)
      out.push_back({Drawn::kButton, item, box, labelText(item)});
  } else if (auto* label = dynamic_cast<SGLabelTTF*>(node)) {
    const SGRect box = worldBox(label);
    // Height is not checked here, only a non-empty string, some opacity and a positive width.
    if (label->getString() != nullptr && *label->getString() != 0 && label->getDisplayedOpacity() > 0 &&
        box.size.width > 0)
      out.push_back({Drawn::kText, label, box, label->getString(), owner});
  } else if (auto* sprite = dynamic_cast<SGSprite*>(node); sprite != nullptr && owner == nullptr) {
    const SGRect box = worldBox(sprite);
    if (box.size.width > 0 && box.size.height > 0 && sprite->getDisplayedOpacity() > 0)
      out.push_back({Drawn::kPicture, sprite, box, {}});
  }
  for (; next < children.size(); ++next) walk(children[next], childOwner, out);
}

// Boxes that share more than a sliver (antialiased edges may touch).
bool overlap(const SGRect& a, const SGRect& b, float slack = 1.f) {
  // With the default slack, boxes that touch or share up to one point do not count. For example, x
  // spans 0..100 and 99..200 give 99 + 1 < 100, which is false, so no overlap.
  return a.origin.x + slack < b.origin.x + b.size.width && b.origin.x + slack < a.origin.x + a.size.width &&
         a.origin.y + slack < b.origin.y + b.size.height && b.origin.y + slack < a.origin.y + a.size.height;
}

// The inner box may stick out past each edge of the outer one by up to slack.
bool within(const SGRect& inner, const SGRect& outer, float slack = 1.f) {
  return inner.origin.x >= outer.origin.x - slack && inner.origin.y >= outer.origin.y - slack &&
         inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + slack &&
         inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + slack;
}

std::string describe(const Drawn& d) {
  char where[96];
  std::snprintf(where, sizeof where, " at (%.0f, %.0f) %.0f x %.0f", d.box.origin.x, d.box.origin.y, d.box.size.width,
                d.box.size.height);
  // The names are indexed by the Kind enum, so both must keep the same order.
  static const char* const kinds[] = {"button", "text", "picture"};
  return std::string(kinds[d.kind]) + " \"" + d.text + "\"" + where;
}

// Converts an 8-bit sRGB value to linear light. For example, 128 gives 0.502, and ((0.502 + 0.055)
// / 1.055)^2.4 is about 0.216.
double channel(int c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

}  // namespace

SGNode* runningSceneNode() {
  SGScene* scene = SGDirector::sharedDirector()->getRunningScene();
  // During a transition, the incoming scene is returned, so the checks see the destination screen.
  if (auto* transition = dynamic_cast<SGTransitionScene*>(scene)) scene = transition->getInScene();
  return scene;
}

SGNode* runningLayer() {
  SGNode* scene = runningSceneNode();
  // The layer is the scene's first child. The result is null when there is no scene or the scene
  // has no children.
  if (scene == nullptr || scene->getChildren() == nullptr || scene->getChildren()->count() == 0) return nullptr;
  return static_cast<SGNode*>(scene->getChildren()->objectAtIndex(0));
}

std::vector<Drawn> collect(SGNode* root) {
  std::vector<Drawn> out;
  walk(root, nullptr, out);
  // What an opaque picture over the whole window (a dialog's background) covers is not seen.
  const SGSize window = SGDirector::sharedDirector()->getWinSize();
  // Scanning from the end finds the last, topmost full-window opaque picture; the entries before
  // it are erased, and the picture itself is kept. The root is never taken as the cover.
  for (size_t i = out.size(); i-- > 0;) {
    const Drawn& d = out[i];
    if (d.kind == Drawn::kPicture && d.node != root && d.box.origin.x <= 1 && d.box.origin.y <= 1 &&
        d.box.origin.x + d.box.size.width >= window.width - 1 && d.box.origin.y + d.box.size.height >= window.height - 1 &&
        static_cast<SGSprite*>(d.node)->getDisplayedOpacity() == 255) {
      out.erase(out.begin(), out.begin() + std::ptrdiff_t(i));
      break;
    }
  }
  return out;
}

// Starts at of's parent, so a node is not its own ancestor, and a null of gives false.
bool isAncestor(SGNode* node, SGNode* of) {
  for (SGNode* p = of != nullptr ? of->getParent() : nullptr; p != nullptr; p = p->getParent())
    if (p == node) return true;
  return false;
}

void expectLaidOut(const std::vector<Drawn>& drawn) {
  const SGSize window = SGDirector::sharedDirector()->getWinSize();
  const SGRect screen(0, 0, window.width, window.height);
  // Each unordered pair is visited once, since j > i. Pictures alone may run out of the window.
  for (size_t i = 0; i < drawn.size(); ++i) {
    const Drawn& a = drawn[i];
    if (a.kind != Drawn::kPicture) {
      EXPECT_TRUE(within(a.box, screen)) << describe(a) << " runs out of the window";
    }
    for (size_t j = i + 1; j < drawn.size(); ++j) {
      const Drawn& b = drawn[j];
      // Pictures are allowed to overlap each other; buttons may not overlap buttons, and texts may
      // not overlap texts.
      if (a.kind == b.kind) {
        if (a.kind != Drawn::kPicture) {
          EXPECT_FALSE(overlap(a.box, b.box)) << describe(a) << " overlaps " << describe(b);
        }
        continue;
      }
      if (a.kind != Drawn::kText && b.kind != Drawn::kText) {
        // A picture and a button: the button lies wholly on the picture (a background) or clear of it.
        const Drawn& button = a.kind == Drawn::kButton ? a : b;
        const Drawn& picture = a.kind == Drawn::kButton ? b : a;
        // A picture that is an ancestor of the button is part of it, so it is skipped.
        if (!isAncestor(picture.node, button.node) && overlap(button.box, picture.box)) {
          EXPECT_TRUE(within(button.box, picture.box)) << describe(picture) << " runs under " << describe(button);
        }
        continue;
      }
      const Drawn& text = a.kind == Drawn::kText ? a : b;
      const Drawn& under = a.kind == Drawn::kText ? b : a;
      // The pair is skipped when the text sits inside the button or picture in the tree.
      if (isAncestor(under.node, text.node)) continue;
      // The owning button must contain its text even when the two boxes do not overlap at all.
      if (text.owner == under.node || overlap(text.box, under.box)) {
        EXPECT_TRUE(within(text.box, under.box)) << describe(text) << " is not wholly on " << describe(under);
      }
    }
  }
}

// The weights add up to 1, so the result stays within 0..1.
double luminance(int r, int g, int b) { return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b); }

// The 0.05 term keeps black from dividing by zero. For example, white 1.0 against black 0 gives
// 1.05 / 0.05 = 21.
double contrast(double l1, double l2) { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

Legibility legibilityOf(SGLabelTTF* label) {
  Legibility result;
  SGEGLView* view = SGEGLView::sharedOpenGLView();
  if (view == nullptr || label == nullptr) return result;
  const SGRect box = worldBox(label);
  const SGRect port = view->getViewPortRect();
  const float sx = view->getScaleX(), sy = view->getScaleY();
  const SGSize frame = view->getFrameSize();
  // Points become frame pixels through the view scale and viewport offset, with floor and ceil
  // covering partly touched pixels, then are clamped to the frame. For example, x 100, width 50,
  // sx 1.5 and offset 0 give the columns 150..225.
  const int x0 = std::max(0, int(std::floor(box.origin.x * sx + port.origin.x)));
  const int y0 = std::max(0, int(std::floor(box.origin.y * sy + port.origin.y)));
  const int x1 = std::min(int(frame.width), int(std::ceil((box.origin.x + box.size.width) * sx + port.origin.x)));
  const int y1 = std::min(int(frame.height), int(std::ceil((box.origin.y + box.size.height) * sy + port.origin.y)));
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return result;
  // The view's context is made current before the read-back.
  view->makeCurrent();
  const std::vector<std::uint8_t> rgba = view->readPixels(x0, y0, w, h);
  std::vector<double> lum(size_t(w) * h);
  // The pixels are read as four bytes per pixel, with alpha ignored.
  for (size_t i = 0; i < lum.size(); ++i) lum[i] = luminance(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
  // Letters (and their outline) cover well under half of a text's box: the median is the ground they are on.
  std::vector<double> sorted = lum;
  // A partial sort is enough to place the median at index size / 2, which is the upper one for
  // even counts.
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double ground = sorted[sorted.size() / 2];
  result.area = int(lum.size());
  // Pixels close to the ground, the ground itself included at 1:1, never count as strong.
  for (double l : lum) result.strong += contrast(l, ground) >= 3.0;
  return result;
}

void expectReadable(const std::vector<Drawn>& drawn) {
  for (const Drawn& d : drawn) {
    if (d.kind != Drawn::kText) continue;
    auto* label = static_cast<SGLabelTTF*>(d.node);
    // A dimmed text is meant to recede.
    if (label->getDisplayedOpacity() < 255) continue;
    const Legibility l = legibilityOf(label);
    // For example, a 200 x 40 pixel box of 8000 pixels needs at least 160 strong ones.
    EXPECT_GE(l.strongShare(), 0.02) << describe(d) << " hardly stands out from its ground: " << l.strong << " of its "
                                     << l.area << " pixels contrast 3:1 or more with it";
  }
}

}  // namespace look
