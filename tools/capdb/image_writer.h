// Lays a parsed model source out as the binary capability file.
#pragma once

#include <optional>
#include <string>

#include "model_source.h"

namespace capdb {

// Dimensions of the two tables the compiler writes.
constexpr uint32_t kModeDims[4] = {5, 3, 3, 3};  // media, colour, quality, pens class
constexpr uint32_t kGdiDims[3] = {2, 5, 3};      // sub-sampling, media class, quality

std::optional<Bytes> BuildImage(const ModelSource& source, std::string& error);

}  // namespace capdb
