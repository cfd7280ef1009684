/*
 * Each call opens the settings store "Common" anew, keeps nothing between calls, and turns a
 * failed open into a fallback value, so callers never see a store error.
 */
#include "vp_settings.h"

#include <crossinstancestore.h>

namespace vpsettings {
namespace {

struct CommonStore {
  // Members are built in declaration order, so error must stay above store: declared after it, its
  // initialiser would overwrite the result the store's constructor reports through &error.
  CommonStore() : store(&error, u"Common", 0, CISTypeStatmon, u"") {}
  CISErr error = CISErrOK;
  CrossInstanceStore store;
};

}  // namespace

uint16_t RetrieveOrStoreWord(const char16_t* key, uint16_t defaultValue) {
  CommonStore s;
  if (s.error != CISErrOK) return defaultValue;
  return s.store.RetrieveOrStoreWord(key, defaultValue);
}

std::optional<uint16_t> RetrieveWordIfStored(const char16_t* key) {
  CommonStore s;
  // A size of 0 marks a missing key, which RetrieveWord alone could not tell from a stored word of
  // 0.
  if (s.error != CISErrOK || s.store.RetrieveSizeBytes(key) == 0) return std::nullopt;
  return s.store.RetrieveWord(key);
}

uint16_t RetrieveWord(const char16_t* key) {
  CommonStore s;
  return s.error == CISErrOK ? s.store.RetrieveWord(key) : 0;
}

bool RetrieveString(const char16_t* key, char16_t* buffer, uint16_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  CommonStore s;
  if (s.error != CISErrOK) return false;
  // A cut value would name another file than the one configured.
  if (s.store.RetrieveStr(key, buffer, size) != CISErrOK || buffer[0] == 0) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

}  // namespace vpsettings
