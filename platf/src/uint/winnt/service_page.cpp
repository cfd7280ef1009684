// The Services page: each button starts the link manager for one of the
// model's service tools.
#include "service_page.h"

#include <string>

#include <cssystem.h>

#include "sheet_ids.h"

FW_IMPLEMENT_DYNCREATE(C_ServicePage, C_QZUIPropPage::classC_QZUIPropPage)

namespace {

constexpr const char16_t* kLinkManager = u"linkman.EXE";

// std::to_string gives only ASCII digits and a minus sign, so widening char by char is exact.
std::u16string Decimal(long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

long StartProcess(const char16_t* commandLine, short showWindow) { return CSCreateProcess(commandLine, showWindow); }

}  // namespace

C_ServicePage::C_ServicePage() : C_QZUIPropPage(sheetid::kServiceTemplate, 0, u""), startProcess(StartProcess) {}

C_ServicePage::C_ServicePage(const std::u16string& title, long printerType, const std::u16string& port)
    : C_QZUIPropPage(sheetid::kServiceTemplate, 0, title),
      startProcess(StartProcess),
      printerType_(printerType),
      port_(port) {}

// The button number counts from 1; OnCommand passes 1 to kServiceButtonCount. kComponent and the
// context number join without a space, while spaces part the other fields: printerType_ 3 and
// port_ LPT1: end the line with "3 LPT1:".
std::u16string C_ServicePage::CommandLine(int button) const {
  return std::u16string(kLinkManager) + u" " + kComponent + Decimal(kContexts[button - 1]) + u" " +
         Decimal(printerType_) + u" " + port_;
}

BOOL C_ServicePage::OnCommand(WORD id, WORD code, HWND control) {
  // The first button's id gives 1; a lower id gives 0 or less and fails the range test.
  const int button = int(id) - sheetid::kServiceButtonFirst + 1;
  if (button >= 1 && button <= sheetid::kServiceButtonCount) {
    // Other notifications from these buttons are consumed too, and an unset startProcess leaves a
    // click without effect.
    if (code == BN_CLICKED && startProcess) startProcess(CommandLine(button).c_str(), SW_SHOWNA);
    return TRUE;
  }
  if (id == sheetid::kHelp) {
    if (code == BN_CLICKED) ShowDriverHelp(sheetid::kServiceHelp, printerType_);
    return TRUE;
  }
  return C_QZUIPropPage::OnCommand(id, code, control);
}
