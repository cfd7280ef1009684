#include "vp_settings.h"

#include <crossinstancestore.h>

namespace vpsettings {
namespace {

struct CommonStore {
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
  if (s.error != CISErrOK || s.store.RetrieveSizeBytes(key) == 0) return std::nullopt;
  return s.store.RetrieveWord(key);
}

}  // namespace vpsettings
