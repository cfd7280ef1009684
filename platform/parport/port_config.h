// A port's entry in the root's port configuration (see <plat/parport.h>).
#pragma once

#include <string>
#include <string_view>

#include <nt/base.h>

namespace plat::parport {

enum class BackendKind { File, Sim, Device };

struct PortConfig {
  BackendKind backend = BackendKind::File;
  std::string path;    // File: host path; Device: the Linux device
  std::string module;  // Sim: the module that answers for the printer
};

// True for a port name the configuration can hold: 1 to 64 characters of
// A-Z, 0-9 and "_" (upper case already).
bool ValidPortName(std::u16string_view port);

// ERROR_FILE_NOT_FOUND when the port has no configuration, ERROR_INVALID_DATA
// when its file names no known backend or lacks the path it needs.
DWORD ReadPortConfig(std::u16string_view port, PortConfig* out);

// Parses the text of a configuration file.
DWORD ParsePortConfig(std::string_view text, PortConfig* out);

}  // namespace plat::parport
