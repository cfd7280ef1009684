// Checks a binary capability file against the rules the system's readers
// put on it. Returns one message per broken rule; empty when the file is sound.
#pragma once

#include <string>
#include <vector>

#include "model_source.h"

namespace capdb {

std::vector<std::string> Validate(const Bytes& file);

}  // namespace capdb
