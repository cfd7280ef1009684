/*
 * Shares one process-wide flag by reference, false until a caller sets it.
 */
#include "request_done.h"

namespace statmon {

bool& RequestDone() {
  static bool done = false;
  return done;
}

}  // namespace statmon
