// langsetup: starts the setup in the user's language.
#include "setup_app.h"

namespace {
langsetup::CSetupApp theApp;
}
