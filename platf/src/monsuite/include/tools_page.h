// The tools page: a button page whose buttons become tool requests of the
// sheet, and the host of the printers' status windows.
#pragma once

#include <vector>

#include "button_page.h"

namespace statmon {

inline constexpr UINT kToolsTabTitle = 2128;
inline constexpr UINT kToolsIcon = 668;
inline constexpr LPARAM kFromToolsPage = 12;

class ToolsPage : public ButtonPage {
 public:
  ToolsPage(int32_t modelCode, std::u16string port);

  // The sheet that takes the page's requests (UM_MON_REQUEST).
  void SetSheet(HWND sheet) { sheet_ = sheet; }
  // The printers' status windows, which become the page's children when
  // it is made, and the current printer's, shown there and activated with
  // the page.
  void SetStatusWindows(std::vector<HWND> windows, HWND current);
  void SetCurrentStatusWindow(HWND current) { currentStatusWindow_ = current; }

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

  bool firstActivationSeen() const { return firstActivation_ != 0; }

 private:
  void ActivateCurrent(WPARAM on) const;

  uint32_t firstActivation_ = 0;
  HWND sheet_ = nullptr;
  std::vector<HWND> statusWindows_;
  HWND currentStatusWindow_ = nullptr;
};

}  // namespace statmon
