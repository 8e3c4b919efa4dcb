// A file of the scenes that includes every floor below them: see tests/CMakeLists.txt.
#include "state/state.h"
#include "capture/SBDRV.h"
#include "analysis/spectrum.h"
#include "gfx/draw.h"
#include "scenes/scenes.h"
