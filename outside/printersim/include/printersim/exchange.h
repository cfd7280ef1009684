// What the printer makes of the bytes the host sends, and what it sends
// back. The raw exchange is a sink for the printer stream: it keeps every
// byte and answers nothing. The MLC and PML halves of the printer are
// further exchanges over the same store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <printersim/store.h>

namespace printersim {

class Exchange {
 public:
  virtual ~Exchange() = default;
  // Bytes the printer has taken. Called under the store's lock.
  virtual void FromHost(const Store& store, const uint8_t* data, size_t size) = 0;
  // At most max bytes for the host to read now. Called under the store's lock.
  virtual std::string ToHost(const Store& store, size_t max) = 0;
};

PRINTERSIM_API std::unique_ptr<Exchange> MakeRawExchange();

}  // namespace printersim
