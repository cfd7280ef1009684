/*
 * Lets capability code log a failure and return its code in one expression.
 */
#include "vp_log.h"

#include <pqxerror.h>

namespace vpcore {

long LogCapFailure(long code, int line) {
  PqxLogInternalError(static_cast<LONG>(code), u"vp_cap", line);
  return code;
}

}  // namespace vpcore
