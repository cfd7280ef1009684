// A machine whose LPT ports have the simulated printer behind them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <plat/root.h>
#include <printersim/store.h>
#include <vcomm/vcomm.h>

#include "port_table.h"

namespace vcommtest {

// The stream is a temporary that is closed at the end of the statement, so the configuration is
// complete before a test opens the port.
inline void SimPort(const std::string& port) {
  std::ofstream(plat::root::Folder("ports") + "/" + port + ".conf") << "Backend=sim\n";
}

// Loading, changing and saving happen under one lock, so no other change can fall in between and
// be lost. A failed ASSERT leaves this helper only; the calling test runs on.
inline void SimSet(const std::string& port, const std::string& key, const std::string& value) {
  printersim::Store store(port);
  printersim::Store::Lock lock(store);
  printersim::Settings s = store.LoadSettings();
  std::string error;
  ASSERT_TRUE(printersim::ApplySetting(&s, key, value, &error)) << error;
  ASSERT_TRUE(store.SaveSettings(s));
}

inline std::vector<std::string> SimEvents(const std::string& port) {
  printersim::Store store(port);
  printersim::Store::Lock lock(store);
  return store.Events();
}

// Bytes add up over successive opens until the store is reset, and include the filter sequences.
inline std::string SimReceived(const std::string& port) {
  printersim::Store store(port);
  printersim::Store::Lock lock(store);
  return store.Received();
}

// One entry of a port table as the section holds it.
struct Entry {
  uint32_t file, mutex, next, pid, port, end, stride, in, out;
};

// Gives an empty vector when the section does not exist, which is how tests see that the last
// reference has closed. Otherwise it returns the asked number of slots, free ones included. It
// takes no mutex, so nobody should be changing the table meanwhile.
inline std::vector<Entry> Table(const char16_t* section, uint32_t slots) {
  std::vector<Entry> out;
  HANDLE s = OpenFileMappingW(FILE_MAP_READ, FALSE, section);
  if (!s) return out;
  auto* view = static_cast<uint8_t*>(MapViewOfFile(s, FILE_MAP_READ, 0, 0, 0));
  vcomm::TableView t(view);
  for (uint32_t i = 0; i < slots; ++i)
    out.push_back(Entry{t.Get(i, vcomm::kFileHandle), t.Get(i, vcomm::kMutexHandle), t.Get(i, vcomm::kNext),
                        t.Get(i, vcomm::kProcessId), t.Get(i, vcomm::kPortIndex), t.Get(i, vcomm::kEndOffset),
                        t.Get(i, vcomm::kStride), t.Get(i, vcomm::kInputMode), t.Get(i, vcomm::kOutputMode)});
  UnmapViewOfFile(view);
  // While this handle is open the section stays alive, so keeping it would make a table outlast
  // its last opener.
  CloseHandle(s);
  return out;
}

// Cuts a handle to the 32 bits in which the table stores it.
inline uint32_t Value(HANDLE h) { return uint32_t(reinterpret_cast<uintptr_t>(h)); }

}  // namespace vcommtest
