// The root node the director runs: window-sized, placed by its bottom-left corner.
#pragma once

#include "SGNode.h"

namespace sg2d {

class SGScene : public SGNode {
public:
    SGScene();
    static SGScene* create();
    // Window-sized; false only when there is no director to ask.
    bool init() override;
};

}  // namespace sg2d
