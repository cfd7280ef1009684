// Test streams written as strings.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pclstream::testing {

inline std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace pclstream::testing
