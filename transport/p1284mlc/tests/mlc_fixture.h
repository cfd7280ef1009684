// A process attached to the MLC state of a fresh machine, by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include <nt/module.h>
#include <plat/root.h>

#include "mlc_internal.h"

namespace mlctest {

inline void SimPort(const std::string& port) {
  std::ofstream(plat::root::Folder("ports") + "/" + port + ".conf") << "Backend=sim\n";
}

class Attached : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mlc::ProcessAttach(GetModuleHandleW(nullptr))); }
  void TearDown() override { mlc::ProcessDetach(); }

  // A block of the port's area holding text.
  static DWORD TextBlock(BYTE port, const char* text, DWORD size) {
    const DWORD block = mlc::AllocMLCCheck(port, size);
    std::strcpy(static_cast<char*>(mlc::LockMLCCheck(port, block)), text);
    mlc::UnlockMLCCheck(port, block);
    return block;
  }
  // Gives the port a channel-pointer array of slots with a record of type
  // in slot (when type is not 0).
  static void Channels(BYTE port, BYTE slots, BYTE slot, BYTE type) {
    mlc::PerPortInfo* p = mlc::ObtainPPI(port);
    p->hChanPtrArray = mlc::AllocMLCCheck(port, slots * 4u);
    p->bChannelsAllocated = slots;
    if (type) {
      const DWORD record = mlc::AllocMLCCheck(port, sizeof(mlc::StreamChannel));
      static_cast<uint8_t*>(mlc::LockMLCCheck(port, record))[0] = type;
      mlc::UnlockMLCCheck(port, record);
      auto* array = static_cast<uint8_t*>(mlc::LockMLCCheck(port, p->hChanPtrArray));
      std::memcpy(array + slot * 4, &record, 4);
      mlc::UnlockMLCCheck(port, p->hChanPtrArray);
      p->bChannelsUsed = 1;
    }
    mlc::ReleasePPI(port);
  }
};

}  // namespace mlctest
