// The first model's compiled capability file in a fresh machine root, and
// variants of it with one record or field changed.
#pragma once

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include <crossinstancestore.h>

#include "cap_format.h"
#include "cap_image.h"
#include "model_install.h"
#include "vpcaps.h"

namespace captest {

inline Bytes ModelFile() {
  std::ifstream in(VPCORE_MODEL_FILE, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The records of a file image, in index order.
inline std::vector<std::pair<uint32_t, Bytes>> Records(const Bytes& f) {
  auto u32 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24); };
  std::vector<std::pair<uint32_t, Bytes>> out;
  for (uint32_t i = 0, n = u32(12); i < n; ++i) {
    uint32_t off = u32(16 + 12 * i), size = u32(20 + 12 * i), type = u32(24 + 12 * i);
    out.emplace_back(type, Bytes(f.begin() + 12 + off, f.begin() + 12 + off + size));
  }
  return out;
}

inline Bytes& RecordOf(std::vector<std::pair<uint32_t, Bytes>>& recs, uint32_t type) {
  for (auto& r : recs)
    if (r.first == type) return r.second;
  static Bytes none;
  return none;
}

inline void StoreWord(const char16_t* key, uint16_t value) {
  CISErr e = CISErrOK;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  s.StoreWord(key, value);
}

inline bool StoreHas(const char16_t* key) {
  CISErr e = CISErrOK;
  CrossInstanceStore s(&e, u"Common", 0, CISTypeStatmon, u"");
  return s.RetrieveSizeBytes(key) != 0;
}

// Installs the image as the model's file and opens it by its bare name.
inline std::unique_ptr<VPCapabilities> Open(const Bytes& image, long* err) {
  std::string error;
  if (!capdb::InstallModel(image, "BRV1400.QZC", error)) WriteFile("C:\\WINNT\\BRV1400.QZC", image);
  *err = 0;
  return std::unique_ptr<VPCapabilities>(new VPCapabilities(u"LPT1:", u"Brevant 1400C", u"BRV1400.QZC", err));
}

struct ModelCaps : ::testing::Test {
  void SetUp() override {
    caps = Open(ModelFile(), &err);
    ASSERT_EQ(err, 0);
  }
  long err = 0;
  std::unique_ptr<VPCapabilities> caps;
};

}  // namespace captest
