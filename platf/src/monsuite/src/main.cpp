// The program's application object.
#include "statmon_app.h"

namespace {

statmon::StatusMonitorApp theApp;

}  // namespace
