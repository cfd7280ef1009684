// The words vpcore reads from section "Common" of the type-0 settings store.
#pragma once

#include <cstdint>
#include <optional>

namespace vpsettings {

// The word, storing the default when it is missing; the default when the
// store cannot be opened.
uint16_t RetrieveOrStoreWord(const char16_t* key, uint16_t defaultValue);
// The word when the store holds it, else nothing.
std::optional<uint16_t> RetrieveWordIfStored(const char16_t* key);

}  // namespace vpsettings
