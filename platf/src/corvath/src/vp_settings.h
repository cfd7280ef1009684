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
// The word, 0 when missing or when the store cannot be opened; writes nothing.
uint16_t RetrieveWord(const char16_t* key);
// The string into buffer (size characters with the terminator); false when
// it is missing, empty, longer than the buffer or the store cannot be opened.
bool RetrieveString(const char16_t* key, char16_t* buffer, uint16_t size);

}  // namespace vpsettings
