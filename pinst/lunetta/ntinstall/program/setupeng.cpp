// setupeng: one install or uninstall run from a script, on the framework's
// program entry.
#include "installapp.h"

namespace {

CInstallApp gInstallApp;

}  // namespace
