// Writes a page image as an 8-bit RGB PNG file.
#pragma once

#include <string>

#include "sheet_image.h"

namespace pclpages {

// False, with a message in *error, when the file cannot be written.
bool WritePagePng(const SheetImage& page, const std::string& path, std::string* error);

}  // namespace pclpages
