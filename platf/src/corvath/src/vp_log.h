// Failures of the capability code are recorded under the module's source
// name, for the status path to show what went wrong last.
#pragma once

namespace vpcore {

// Records code as the last internal failure and hands it back.
long LogCapFailure(long code, int line);

}  // namespace vpcore
