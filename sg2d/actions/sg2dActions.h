// Everything of the actions library.
#pragma once

#include "SGAction.h"
#include "SGActionAnimate.h"
#include "SGActionCamera.h"
#include "SGActionCatmullRom.h"
#include "SGActionComposite.h"
#include "SGActionEase.h"
#include "SGActionInstants.h"
#include "SGActionManager.h"
#include "SGActionProperty.h"
#include "SGActionTween.h"
