// A status monitor in the test's process: uires as resource module, the
// program's msgmon handle and settings, a stand-in sheet that records what
// the status windows send it, and a fake virtual printer that answers the
// state queries as scripted and posts traps to the window it registered.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nt/dialog.h>
#include <nt/module.h>
#include <nt/user.h>
#include <plat/root.h>

#include <fw/app.h>
#include <msgmon.h>

#include "monitor_messages.h"
#include "monitor_settings.h"
#include "printer_access.h"
#include "printer_context.h"
#include "printer_list.h"
#include "status_window.h"
#include "ui_drawing.h"

namespace stattest {

using statmon::PRTCONTEXT;

// What the fake printer was asked and what it answers.
struct FakePrinter {
  // A negative value makes Attach return it with no link; zero or more lets the attach succeed.
  LONG attachResult = 0;
  // Zero is the one value that stores the window and message. Another value is returned and leaves
  // an earlier registration as it was.
  LONG registerResult = 0;
  // A negative value fails the query before the state is written, though the request is still
  // recorded.
  LONG queryResult = 0;
  // The device state each query leaves.
  int32_t jobOpen = 0;
  uint32_t eventCode = 0;
  uint16_t progress = 0;
  std::vector<UINT> queries;
  std::vector<UINT> trapMessages;  // EnableTraps' message argument, in order
  std::vector<std::pair<ULONG, ULONG>> controls;
  // The registered window's handle as a number. It is zero before a registration succeeds and
  // again after one with message 0.
  ULONG window = 0;
  UINT message = 0;
  // Runs inside FindState, so a test can send messages while the window's handler is still waiting
  // for its query.
  std::function<void(UINT request)> duringQuery;

  // The event list's post of a new head event.
  bool PostTrap(WPARAM request = 11) const {
    // False when nothing is registered, so asserting on it also checks the registration. The
    // message is only queued; the test must Pump() to have it handled.
    return window && message && PostMessageW(reinterpret_cast<HWND>(uintptr_t(window)), message, request, 0);
  }
  size_t QueriesOf(UINT request) const {
    size_t n = 0;
    for (UINT q : queries) n += q == request;
    return n;
  }
};

// Refers to the script instead of copying it, so a test can change the answers after the link was
// attached. The FakePrinter must outlive the link.
class FakeLink final : public statmon::PrinterLink {
 public:
  explicit FakeLink(FakePrinter& p) : p_(p) {}
  LONG EnableTraps(ULONG window, UINT message) override {
    // Recorded before the result is looked at, so refused registrations are listed too.
    p_.trapMessages.push_back(message);
    if (p_.registerResult == 0) {
      // Message 0 ends the registration, and PostTrap returns false from then on.
      p_.window = message ? window : 0;
      p_.message = message;
    }
    return p_.registerResult;
  }
  LONG FindState(_devstate* state, ULONG, UINT request) override {
    p_.queries.push_back(request);
    // Comes before the result and the state are read, so the hook can still change this query's
    // answer.
    if (p_.duringQuery) p_.duringQuery(request);
    // The caller's state keeps its earlier contents on failure.
    if (p_.queryResult < 0) return p_.queryResult;
    state->jobOpen = p_.jobOpen;
    state->eventCode = p_.eventCode;
    state->progress = p_.progress;
    return 0;
  }
  LONG ControlPrinter(ULONG code, ULONG value) override {
    p_.controls.emplace_back(code, value);
    return 0;
  }
  void IncrementReferenceCount() override {}
  void DecrementReferenceCount() override {}

 private:
  FakePrinter& p_;
};

// One fake printer per port name; other ports have none (kVPNotFound).
class FakePrinters final : public statmon::PrinterLinkSource {
 public:
  // Creates the printer on first use. Naming a port is therefore what makes it exist for Attach,
  // even with no answers scripted.
  FakePrinter& operator[](const std::u16string& port) { return printers_[port]; }
  std::unique_ptr<statmon::PrinterLink> Attach(WCHAR* port, WCHAR*, WCHAR*, const PRTCONTEXT& context,
                                               LONG* result) const override {
    // Runs before the lookup, so the hook also sees attaches to ports without a printer.
    if (onAttach) onAttach(context);
    auto it = printers_.find(port);
    if (it == printers_.end()) {
      *result = kVPNotFound;
      return nullptr;
    }
    *result = it->second.attachResult;
    // The interface makes Attach const, but the link has to record into the printer, hence the
    // cast.
    return *result < 0 ? nullptr : std::make_unique<FakeLink>(const_cast<FakePrinter&>(it->second));
  }
  std::function<void(const PRTCONTEXT&)> onAttach;

 private:
  // Map elements stay where they are when ports are added, which keeps the references held by the
  // links good.
  std::map<std::u16string, FakePrinter> printers_;
};

// What the sheet received.
struct SheetMessage {
  UINT message;
  WPARAM wParam;
  std::u16string text;  // the port of UM_MON_SELECTPRINTER
};

// One log for the process, because a window procedure has no test object to reach. SetUp empties
// it.
inline std::vector<SheetMessage>& SheetLog() {
  static std::vector<SheetMessage> log;
  return log;
}

inline LRESULT CALLBACK SheetProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  using namespace statmon;
  if (m == UM_DSM_CLOSE || m == UM_DSM_IODONE || m == WM_WININICHANGE) SheetLog().push_back({m, w, {}});
  // The text is copied while the message is being handled, so the log does not depend on the
  // sender's buffer afterwards.
  if (m == UM_MON_SELECTPRINTER) SheetLog().push_back({m, w, reinterpret_cast<const WCHAR*>(l)});
  return DefWindowProcW(h, m, w, l);
}

// Reads the file anew at each call. If it cannot be opened the result is an empty string, which
// Reports turns into no lines.
inline std::string MsgmonLog() {
  std::ifstream in(plat::root::Folder("log") + "/msgmon.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> Reports(const std::string& needle = "MonDoError") {
  std::vector<std::string> out;
  std::istringstream in(MsgmonLog());
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) out.push_back(line);
  return out;
}

class MonitorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    resources_ = LoadLibraryW(u"uires.DLL");
    ASSERT_NE(resources_, nullptr);
    fw::Module().resourceModule = resources_;
    // Settings, window state and monitor handle belong to the process, so what the previous test
    // left is overwritten here.
    statmon::Settings() = statmon::MonitorSettings{};
    // A test that needs another model changes this before MakeWindows.
    statmon::Settings().modelCode = 14;
    statmon::Settings().showStatus = 1;
    statmon::Settings().toolsPageActive = 1;
    statmon::StatusWindows() = statmon::StatusWindowsState{};
    statmon::ProgramMonitor() = MonUseMonitor(u"statmon");
    SheetLog().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = SheetProc;
    wc.lpszClassName = u"StatusTestSheet";
    // The result is not checked: if an earlier test in this process registered the class, the call
    // fails and that class serves as well.
    RegisterClassW(&wc);
    sheet_ = CreateWindowExW(0, u"StatusTestSheet", u"Sheet", WS_OVERLAPPEDWINDOW, 0, 0, 420, 260, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(sheet_, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an assertion stopped SetUp, so the sheet and the module
    // may be null here.
    if (sheet_) DestroyWindow(sheet_);
    // Also drops the pointer to contexts_, which is destroyed right after the test.
    statmon::Settings() = statmon::MonitorSettings{};
    MonFreeMonitor(statmon::ProgramMonitor());
    statmon::ProgramMonitor() = 0;
    fw::Module().resourceModule = nullptr;
    if (resources_) FreeLibrary(resources_);
  }

  // Contexts of our own, registered as the program's, with windows.
  void MakeWindows(const std::vector<std::u16string>& ports) {
    // Replaces the contexts of an earlier call. Destroy their windows first, and fetch references
    // from Context() again afterwards.
    contexts_.assign(ports.size(), PRTCONTEXT{});
    for (size_t i = 0; i < ports.size(); ++i) {
      const std::u16string name = u"Printer " + std::u16string(1, char16_t(u'A' + i));
      // Copies no terminator; the zeroed context supplies it, so names and ports must be shorter
      // than their fields.
      std::copy(name.begin(), name.end(), contexts_[i].printerName);
      std::copy(ports[i].begin(), ports[i].end(), contexts_[i].port);
      contexts_[i].links = &printers_;
    }
    // The settings point into the vector, so it must not be resized while the windows exist.
    statmon::Settings().contextBlock = contexts_.data();
    statmon::Settings().contextCount = uint32_t(contexts_.size());
    // A failure here leaves MakeWindows but not the calling test.
    ASSERT_EQ(statmon::CreateStatusWindows(contexts_.data(), uint32_t(contexts_.size()), sheet_), 0);
  }
  PRTCONTEXT& Context(size_t i = 0) { return contexts_[i]; }
  HWND Window(size_t i = 0) { return contexts_[i].statusWindow; }

  // Serves what was posted until nothing is left.
  void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // The handler has run when this returns. What it posted still waits for Pump().
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0, size_t i = 0) {
    return SendMessageW(Window(i), message, w, l);
  }
  // wParam 1 switches the printer on, 0 off. The pump then delivers what the activation posted,
  // such as the close after a failed query.
  void Activate(size_t i = 0) {
    Send(statmon::UM_DSM_ACTIVATEPRINTER, 1, 0, i);
    Pump();
  }
  size_t SheetGot(UINT message) const {
    size_t n = 0;
    for (const SheetMessage& s : SheetLog()) n += s.message == message;
    return n;
  }

  HMODULE resources_ = nullptr;
  HWND sheet_ = nullptr;
  FakePrinters printers_;
  // Declared after printers_ and so destroyed before it, because the contexts point to it through
  // links.
  std::vector<PRTCONTEXT> contexts_;
};

}  // namespace stattest
