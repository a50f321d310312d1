// A core header that reaches up into the engine layer: the layer check must refuse it.
#pragma once

#include "engine/mvModule.h"
#include "platform/mvSystem.h"
