// The manual-duplex prompt: once the first sides are printed, the user
// turns the stack over and puts it back, or stops the job. The answer byte
// goes back to the status monitor: 1 print the second sides, 2 stop.
#include <cstdint>
#include <string>

#include <nt/msgbox.h>

namespace {

constexpr uint8_t kPrintSecondSides = 1;
constexpr uint8_t kStopJob = 2;

std::u16string Count(uint32_t n) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), char16_t(u'0' + n % 10));
    n /= 10;
  } while (n);
  return digits;
}

}  // namespace

// owner: the window that owns the prompt (0: none); sheets: the sheets
// whose first side was printed (0 when the job did not say).
extern "C" __attribute__((visibility("default"))) uint8_t DisplayDuplexDlg(uint32_t owner, uint32_t sheets) {
  std::u16string text = u"The first sides are printed";
  if (sheets) text += u" (" + Count(sheets) + (sheets == 1 ? u" sheet)" : u" sheets)");
  text += u".\nTake the printed stack out, turn it over without rotating it and put it back in the input tray."
          u"\nThen choose OK to print the second sides, or Cancel to stop.";
  const int answer = MessageBoxW(reinterpret_cast<HWND>(uintptr_t(owner)), text.c_str(), u"Two-sided printing",
                                 MB_OKCANCEL | MB_ICONINFORMATION);
  return answer == IDOK ? kPrintSecondSides : kStopJob;
}
