// Puts a compiled capability file on the machine: the file in the Windows
// folder, and the store entry "1QZCFileName" of the model's section (the
// section named by the model name the file carries) that names it.
#pragma once

#include <string>

#include "model_source.h"

namespace capdb {

// fileName is the bare name the entry gives (at most 63 characters).
bool InstallModel(const Bytes& image, const std::string& fileName, std::string& error);

}  // namespace capdb
