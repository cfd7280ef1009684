// One-pixel lines as run-slice records: the part of a line inside a window,
// as the engine's own line (the minor coordinate rounded half up along the
// major axis, the end point left out) draws it, told as a first partial
// run, full runs whose lengths follow an error term, and a last partial run.
#pragma once

#include <cstdint>

#include "geometry.h"

namespace bandrast {

// In the page's logical coordinates.
struct LineRuns {
  int startX = 0, startY = 0;
  int inX = 0, inY = 0;            // step within a run
  int betweenX = 0, betweenY = 0;  // step between runs
  int firstRun = 0;
  int lastRun = 0;
  uint32_t fullRuns = 0;
  int baseRun = 0;
  int error = 0;                   // a full run is base + 1 long while positive
  int adjustPositive = 0;
  int adjustOther = 0;
};

// False when nothing of the line lies in the window, or when its terms
// would not fit the record's 16-bit fields (the caller then draws it as
// spans).
bool LineRunsIn(const Box& window, int x0, int y0, int x1, int y1, LineRuns* out);

}  // namespace bandrast
