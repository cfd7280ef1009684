// The status monitor program: one monitor per model code on the machine; a
// later start for a running model hands its request over and ends.
#pragma once

#include <cstdint>

#include <fw/app.h>
#include <nt/gdi.h>

namespace statmon {

inline constexpr char16_t kResourceLibrary[] = u"uires.DLL";
inline constexpr UINT kDialogPicture = 711;
// How long KillAll waits for each monitor: one busy with the table's mutex
// must not stall it, and still gets the message.
inline constexpr UINT kKillWaitMs = 5000;

// Sends UM_MON_KILL to every registered monitor, each wait bounded.
void KillAllMonitors();

// The modeless dialog whose keys go through IsDialogMessage (0: none).
HWND& RegisteredDialog();

class StatusMonitorApp : public fw::Application {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  HMODULE resources() const { return resources_; }
  HBITMAP dialogPicture() const { return dialogPicture_; }

 private:
  void FreeResources();

  HMODULE resources_ = nullptr;
  HBITMAP dialogPicture_ = nullptr;
};

}  // namespace statmon
