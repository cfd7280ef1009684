/*
 * Shows the closing dialog of an install, with its lines made from symbols and resource strings.
 * FillTexts gathers everything into texts_ first, and OnInitDialog then copies the entries to the
 * controls, so a text that could not be made shows as a blank line. Missing data is reported but
 * does not keep the dialog from opening.
 */
#include "installcompletedialog.h"

#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"installcompletedialog";

bool BoolSymbol(WView name, WView missingLine) {
  bool value = false;
  if (!GetBoolSymbol(name, value)) {
    // A missing symbol is logged and then counts as false, so the note that depends on it is left
    // out.
    LogText(GetLog(), missingLine);
    return false;
  }
  return value;
}

}  // namespace

bool CInstallCompleteDialog::FillTexts() {
  bool ok = true;
  WString product;
  if (ResolveSymbol(u"Product", product)) {
    // Three consecutive resource strings are formats for the product name and fill entries 0 to 2;
    // the printer name fills 3 and 4 the same way.
    for (int i = 0; i < 3; ++i) texts_[i] = FormatText(ResourceString(kFirstProductString + i), {product});
  } else {
    DisplayFailed(kSource, __LINE__, u"\nCould not resolve the Product symbol\n");
  }
  WString printer;
  if (ResolveSymbol(u"ShortPrinterName", printer)) {
    for (int i = 0; i < 2; ++i) texts_[3 + i] = FormatText(ResourceString(kFirstPrinterString + i), {printer});
  } else {
    DisplayFailed(kSource, __LINE__, u"\nCould not resolve the ShortPrinterName symbol\n");
    ok = false;
  }
  WString summary;
  // The summary is optional, so its absence is neither logged nor counted as a failure.
  if (ResolveSymbol(u"SummaryText", summary)) texts_[5] = summary;
  const bool devid = BoolSymbol(u"DevidQueried", u"\nCould not resolve the DevidQueried symbol\n");
  const bool bidi = BoolSymbol(u"BidiEnabled", u"\nCould not resolve the BiDiEnabled symbol\n");
  // There is room for one note, and the bidi note wins when both flags are set.
  texts_[6] = bidi ? ResourceString(kBidiNote) : devid ? ResourceString(kDevidNote) : WString();
  return ok;
}

BOOL CInstallCompleteDialog::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  if (!FillTexts())
    DisplayFailed(kSource, __LINE__,
                  u"\nCould not load product specific strings into the install complete dialog\n");
  // Relies on the five line controls having consecutive ids in the same order as texts_.
  for (int i = 0; i < 5; ++i) SetDlgItemTextW(hwnd_, kFirstLine + i, texts_[i].c_str());
  SetDlgItemTextW(hwnd_, kSummary, texts_[5].c_str());
  SetDlgItemTextW(hwnd_, kNote, texts_[6].c_str());
  if (!ComeForward()) DisplayFailed(kSource, __LINE__, u"\nUnable to display install complete dialog\n");
  return TRUE;
}

BOOL CInstallCompleteDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && id == kClose) {
    // Destroying the window ends the modal run.
    DestroyWindow();
    return TRUE;
  }
  return CDisplayDialog::OnCommand(id, code, control);
}

int CInstallCompleteDialog::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CInstallCompleteDialog dialog(thread);
  return RunDisplay(dialog, keepThread, thread);
}
