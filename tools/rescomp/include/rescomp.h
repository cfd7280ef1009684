// The resource compiler: readable resource source text to the resource
// container that modules carry (format in README.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rescomp {

// A type or name: a numeric id (0 to 65535) or a name.
struct Key {
  bool numeric = true;
  uint16_t id = 0;
  std::u16string name;  // upper-cased
};

struct Resource {
  Key type;
  Key name;
  std::vector<uint8_t> data;
};

// Parses source text; FILE paths are relative to baseDir. False with a
// message ("line N: ...") on the first error.
bool Parse(std::string_view source, const std::string& baseDir, std::vector<Resource>* out, std::string* error);

// The container of the resources, sorted by type and name (numeric ids
// first, then names). False when two resources share type and name or there
// are too many.
bool Write(std::vector<Resource> resources, std::vector<uint8_t>* out, std::string* error);

}  // namespace rescomp
