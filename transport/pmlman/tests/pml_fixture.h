// A process attached to the MLC and PML state of a fresh machine by hand,
// LPT1 with the simulated printer behind it; the companion program runs
// for real once a client registers.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nt/module.h>
#include <plat/root.h>
#include <printersim/pml.h>
#include <printersim/store.h>

#include "mlc_internal.h"
#include "pml_internal.h"

namespace pmltest {

using Bytes = std::vector<BYTE>;

inline void SimPort(const std::string& port) {
  std::ofstream(plat::root::Folder("ports") + "/" + port + ".conf") << "Backend=sim\n";
}

class PmlClientsBase : public ::testing::Test {
 protected:
  void SetUp() override {
    SimPort("LPT1");
    ASSERT_TRUE(mlc::ProcessAttach(GetModuleHandleW(nullptr)));
    ASSERT_TRUE(pml::ProcessAttach(GetModuleHandleW(nullptr)));
  }
  void TearDown() override {
    for (WORD c : clients_) PMLUnRegister(c);
    mlc::KillHiddenExe();
    pml::ProcessDetach();
    mlc::ProcessDetach();
  }
  WORD Register(HWND window = nullptr, WORD message = 0, PMLCALLBACK callback = nullptr, LONG expect = PML_SUCCESS) {
    WORD client = 0;
    EXPECT_EQ(PMLRegister(0, window, message, callback, &client), expect);
    if (client) clients_.push_back(client);
    return client;
  }
  void Unregister(WORD client) {
    PMLUnRegister(client);
    std::erase(clients_, client);
  }
  static std::vector<std::string> Events() {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    return store.Events();
  }
  static size_t Count(const std::string& event) {
    size_t n = 0;
    for (const std::string& e : Events()) n += e == event;
    return n;
  }
  static void Script(const std::string& key, const std::string& value) {
    printersim::Store store("LPT1");
    printersim::Store::Lock lock(store);
    std::string error;
    ASSERT_TRUE(printersim::ApplyPmlScript(store, key, value, &error)) << error;
  }
  std::vector<WORD> clients_;
};

}  // namespace pmltest

namespace pmltest {

// A plain window of this thread that keeps what is posted to it.
inline HWND TestWindow() {
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"PmlTestWindow";
    return RegisterClassW(&wc);
  }();
  if (!registered) return nullptr;
  return CreateWindowExW(0, u"PmlTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

// The next message of window, waited for in real time up to ms; false when
// none came.
inline bool NextMessage(HWND window, MSG* msg, DWORD ms = 10000) {
  for (DWORD waited = 0; waited <= ms; waited += 5) {
    while (PeekMessageW(msg, nullptr, 0, 0, PM_REMOVE))
      if (msg->hwnd == window) return true;
    Sleep(5);
  }
  return false;
}

}  // namespace pmltest
