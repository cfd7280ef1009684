// cfgtool: switches the system-wide driver settings.
#include "config_app.h"

namespace {
cfgtool::ConfigApp theApp;
}
