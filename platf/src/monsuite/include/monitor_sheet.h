// The monitor's main window: a modeless sheet with the two button pages and
// the tools page that hosts the printers' status windows. It owns the
// printer contexts, takes the requests that later starts hand over, closes
// the monitor after a job, prints dropped files and rebuilds itself when
// the installed printers change.
//
// What starts hand to it is also written as lines "<model> <what>" to the
// machine's log/statmon.log ("created", "show N", "attaching" before an
// attach opens the table, "attach PORT", "request N PORT", "kill", "close").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <fw/dialog.h>
#include <nt/shell.h>

#include <vp_registry.h>

#include "button_page.h"
#include "printer_access.h"
#include "printer_context.h"
#include "tools_page.h"

namespace statmon {

inline constexpr UINT_PTR kDropTimer = 1;
inline constexpr UINT_PTR kPageWaitTimer = 4;
inline constexpr UINT kDropTickMs = 15000;
inline constexpr UINT kPageWaitMs = 1000;
inline constexpr UINT kSheetTitleStrings = 2048;
inline constexpr UINT kAboutMenuText = 580;
inline constexpr int kDefaultSheetPosition = 100;
// The port-busy answers of the printer access.
inline constexpr LONG kPortBusy = kVPPortBusy;
inline constexpr LONG kPortFree = kVPPortNotBusy;

class MonitorSheet : public fw::PropertySheet {
 public:
  MonitorSheet(int32_t modelCode, std::u16string startText, const PrinterLinkSource* links);
  ~MonitorSheet() override;
  MonitorSheet(const MonitorSheet&) = delete;
  MonitorSheet& operator=(const MonitorSheet&) = delete;

  // The sheet of a window made by CreateMonitorSheet, or null.
  static MonitorSheet* FromWindow(HWND window);

  // Makes the current printer the first one on the port, through
  // UM_MON_SELECTPRINTER; nothing for a port no printer has.
  void SwitchToPort(std::u16string_view port);
  // Destroys the status windows, frees the contexts, stops the sheet's
  // timers and frees the program's msgmon handle.
  void ReleaseAll();

  ToolsPage* toolsPage() const { return tools_.get(); }
  uint8_t pendingJobs() const { return pendingJobs_; }
  bool requestBusy() const { return requestBusy_ != 0; }
  bool printingDrop() const { return drop_ != nullptr; }

  // kPortBusy or kPortFree for a port (vpcore's answer); a test replaces it.
  std::function<LONG(const WCHAR* port)> portBusy = &PrinterAccess::IsPortBusy;

 private:
  friend HWND CreateMonitorSheet(int32_t, const std::u16string&, const PrinterLinkSource*);
  static LRESULT CALLBACK SubclassProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
  bool Build();
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

  void OnClose();
  void OnDestroy();
  void OnEndOfJob();
  void CloseIfJobDone();
  void OnShow(int command);
  void OnAttach();
  void OnSelectPrinter(const WCHAR* port);
  void OnRequest(UINT code, LPARAM from);
  void EndRequest();
  void OnDropFiles(HDROP drop);
  void OnTimer(UINT_PTR id);
  void PrintNextDropped();
  void OnSize(WPARAM type);
  void OnAbout();
  void CloseDroppedList();
  bool OnPaint();
  void OnDevicesChanged();
  void ShowStatusWindowsOnTools(PRTCONTEXT* current);

  PRTCONTEXT* Contexts() const;
  PRTCONTEXT* Current() const;
  PRTCONTEXT* FindPort(std::u16string_view port) const;
  void ActivateCurrent(WPARAM on) const;

  int32_t modelCode_;
  uint8_t pendingJobs_ = 0;
  std::unique_ptr<ButtonPage> help_, guide_;
  std::unique_ptr<ToolsPage> tools_;
  uint32_t requestBusy_ = 0;
  bool dropTimer_ = false, pageWaitTimer_ = false;
  HDROP drop_ = nullptr;
  UINT dropCount_ = 0, dropNext_ = 0;
  PRTCONTEXT* requestContext_ = nullptr;
  std::u16string startText_;
  const PrinterLinkSource* links_;
  WNDPROC original_ = nullptr;
};

// The sheet's window, or null when it cannot be made, the monitor table
// refuses it or the model has no printer. links: where the printers'
// accesses find their printers (null: vpcore).
HWND CreateMonitorSheet(int32_t modelCode, const std::u16string& startText = {},
                        const PrinterLinkSource* links = nullptr);
void ShowMonitorSheet(HWND sheet, int showCommand);

}  // namespace statmon
