// Everything of the actions library.
#pragma once

#include "SGAction.h"
#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGActionManager.h"
#include "SGActionProperty.h"
