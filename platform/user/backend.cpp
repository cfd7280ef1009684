// Which backend shows the windows: the root's configuration asks, the
// environment must offer a display.
#include "backend.h"

#include <cstdlib>
#include <string>

#include <plat/root.h>

namespace plat::user {

WindowBackend* Backend() {
  std::string choice = machine::Get("Windows");
  for (char& c : choice) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (choice != "x11") return nullptr;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  return X11Backend();
}

}  // namespace plat::user
