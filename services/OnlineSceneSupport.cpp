/*
 * Tears down a screen's layer and hands the director the next scene, wrapped in a move-in
 * transition when one is asked for.
 */
#include "OnlineSceneSupport.h"

#include "KelLayer.h"
#include "SGDirector.h"
#include "SGTransition.h"

namespace online {

bool leaveFor(KelLayer* layer, sg2d::SGScene* next, MoveIn move, float seconds) {
  if (next == nullptr) return false;
  layer->retain();  // the change may drop the last reference to the layer
  layer->setNavigationEnabled(false);
  layer->removeAllChildrenWithCleanup(true);
  sg2d::SGScene* shown = nullptr;
  if (move == MoveIn::kFromTop) shown = sg2d::SGTransitionMoveInT::create(seconds, next);
  if (move == MoveIn::kFromBottom) shown = sg2d::SGTransitionMoveInB::create(seconds, next);
  // kNone, or a transition that could not be made, shows `next` directly.
  sg2d::SGDirector::sharedDirector()->replaceScene(shown != nullptr ? shown : next);
  layer->release();
  return true;
}

}  // namespace online
