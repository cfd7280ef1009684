// The About box (uires template 160) and its hidden version box (211).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <nt/dialog.h>

#include <fw/dialog.h>

struct _devstate;

namespace statmon {

inline constexpr UINT kAboutTemplate = 160;
inline constexpr UINT kVersionTemplate = 211;
inline constexpr UINT kAboutCommand = 1302;  // the sheet's system-menu item
inline constexpr char16_t kVersionText[] = u"21.03";
inline constexpr USHORT kVersionRequest = 14;

// What the About box shows of the current printer (its dialog parameter).
struct AboutPrinter {
  std::u16string port;
  std::u16string printerName;
  UINT firstBitmap = 0;  // the model's first error bitmap; 0 for none
  // The printer's state query (PrinterAccess::FindState without a window).
  std::function<LONG(_devstate& state, USHORT request)> findState;
};

// WM_INITDIALOG's lParam: the AboutPrinter, which outlives the box.
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The six version values of the printer, each "%#8.8lx".
class VersionDialog : public fw::Dialog {
 public:
  explicit VersionDialog(const std::array<uint32_t, 6>& versions);
  void DoDataExchange(fw::DataExchange& dx) override;
  const std::array<std::u16string, 6>& texts() const { return texts_; }

 private:
  std::array<std::u16string, 6> texts_;
};

}  // namespace statmon
