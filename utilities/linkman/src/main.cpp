// linkman: opens one help topic, help file or program and ends.
#include "link_app.h"

namespace {
linkman::LinkApp theApp;
}
