/*
 * Lets the user pick a font install and then runs the installer for it. The dialogs are tied
 * together by symbols: the two choice dialogs read the space and font figures, take the chosen
 * need out of AvailableDiskSpace and store the type and option, and the wait dialog builds the
 * installer's command line from that option. Errors have two grades. StopInstallation fails the
 * whole display action, while StopFontInstall gives up the fonts and lets the action go on.
 */
#include "glyforadialogs.h"

#include <nt/gdi.h>
#include <nt/process.h>
#include <nt/strings.h>

#include "errors.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kInstallSource[] = u"glyforainstall";
constexpr char16_t kLimitedSource[] = u"glyforalimitedinstall";
constexpr char16_t kWaitSource[] = u"glyforawait";
constexpr COLORREF kWarningColour = RGB(250, 0, 0);

// A choice the script or the command line made already wins.
void StoreChoice(WView type, WView option) {
  StoreSymbol(u"GLYFORAINSTALLTYPE", type, u"string", false);
  StoreSymbol(u"GLYFORAINSTALLOPTION", option, u"string", false);
}

// The whole install stops: the display action fails.
void StopInstallation(CDisplayDialog& dialog, WView source) {
  LogText(GetLog(), u"\nGlyfora: Error: Stopping Installation\n");
  // The choice is recorded as none, unless one was already stored, so later readers of the symbols
  // still find a value.
  StoreChoice(u"NoGlyfora", u"None");
  ReportProjectError(0, __LINE__, source, kPrjDisplayFailed);
  dialog.Thread()->SetDisplaySucceeded(0);
  dialog.EndDialog(IDCANCEL);
}

// Takes what the choice needs from the space the install leaves free.
void TakeSpace(uint32_t needed) {
  CLog* log = GetLog();
  if (!GetSymbolTable()) {
    LogText(log, u"\nCould not get symbol table\n");
    return;
  }
  uint32_t available = 0;
  if (!GetNumberSymbol(u"AvailableDiskSpace", available, u"number")) return;
  // This test keeps the unsigned subtraction from wrapping; the symbol then stays as it was.
  // Otherwise 380000 available and 50000 needed leave 330000.
  if (needed > available) {
    LogText(log, u"\nWarning: The reported AvailableDiskSpace is less than SpaceUsed by Glyfora\n");
    return;
  }
  // Here the old value has to be replaced, unlike in StoreChoice, so that later readers see the
  // reduced space.
  StoreSymbol(u"AvailableDiskSpace", DecimalText(int32_t(available - needed)), u"number", true);
}

// The available space, or `fallback` (logged) when the check left none.
uint32_t Available(uint32_t fallback) {
  uint32_t available = 0;
  CLog* log = GetLog();
  if (GetNumberSymbol(u"AvailableDiskSpace", available, u"number")) {
    LogLine(log, u"\nGlyfora: AvailableDiskSpace is %d.\n", available);
    return available;
  }
  LogText(log, u"\nWarning: AvailableDiskSpace symbol was not found by Glyfora.\n");
  return fallback;
}

bool ReadNumbers(std::initializer_list<std::pair<const char16_t*, uint32_t*>> numbers) {
  // Stops at the first number that is missing. The values before it are already written, so
  // callers must give up on false rather than use the fields.
  for (auto [name, value] : numbers)
    if (!GetNumberSymbol(name, *value, u"number")) return false;
  return true;
}

void ShowNumber(HWND dialog, int id, uint32_t value) {
  // The control's own text is the format, and the result overwrites it. A control can therefore be
  // filled once per showing; a second call would find the number where the format was.
  SetDlgItemTextW(dialog, id, FormatControl(dialog, id, value).c_str());
}

}  // namespace

BOOL CGlyforaInstall::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  if (!GetSymbolTable()) {
    LogText(GetLog(), u"\nCould not get symbol table\n");
    StopInstallation(*this, kInstallSource);
    return TRUE;
  }
  if (!ReadNumbers({{u"RequiredDiskSpace_All", &requiredAll_},
                    {u"RequiredDiskSpace_Typ", &requiredTypical_},
                    {u"RequiredDiskSpace_Min", &requiredMinimum_},
                    {u"FontsProvided_All", &fontsAll_},
                    {u"FontsProvided_Typ", &fontsTypical_},
                    {u"FontsProvided_Min", &fontsMinimum_}})) {
    StopInstallation(*this, kInstallSource);
    return TRUE;
  }
  // Without a figure from the environment check, the need of the maximum install stands in for it,
  // so that choice stays enabled.
  available_ = Available(requiredAll_);
  ShowNumber(hwnd_, kAvailableText, available_);
  ShowNumber(hwnd_, kFontsAll, fontsAll_);
  ShowNumber(hwnd_, kFontsTypical, fontsTypical_);
  ShowNumber(hwnd_, kFontsMinimum, fontsMinimum_);
  ShowNumber(hwnd_, kSpaceAll, requiredAll_);
  ShowNumber(hwnd_, kSpaceTypical, requiredTypical_);
  ShowNumber(hwnd_, kSpaceMinimum, requiredMinimum_);
  bool anyDisabled = false;
  for (auto [button, required] : {std::pair{kMaximum, requiredAll_}, std::pair{kTypical, requiredTypical_},
                                  std::pair{kMinimum, requiredMinimum_}}) {
    // A choice that needs exactly the space available still fits.
    if (required > available_) {
      EnableWindow(GetDlgItem(button), FALSE);
      anyDisabled = true;
    }
  }
  // The warning stays only when some choice is disabled but the minimum fits. With needs of 90000,
  // 50000 and 20000 and 60000 available, only the maximum is disabled and the warning remains.
  // With 10000 available the prompt says there is no room, and the note and the warning go.
  if (requiredMinimum_ > available_) {
    SetDlgItemTextW(hwnd_, kPrompt, ResourceString(kNoRoomString).c_str());
    if (HWND note = GetDlgItem(kMinimumNote)) ::DestroyWindow(note);
    SetDlgItemTextW(hwnd_, kWarning, u"");
  } else if (!anyDisabled) {
    SetDlgItemTextW(hwnd_, kWarning, u"");
  }
  // A dialog that cannot come to the foreground stops the whole installation here, while
  // CGlyforaWait ignores the same failure.
  if (!ComeForward()) StopInstallation(*this, kInstallSource);
  return TRUE;
}

BOOL CGlyforaInstall::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // For this message wParam is the control's device context and lParam its window. Other static
  // controls fall through to the default colours.
  if (message == WM_CTLCOLORSTATIC && GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kWarning) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    SetTextColor(dc, kWarningColour);
    // Transparent text and the hollow brush let the dialog's background show behind the warning.
    // The brush is a stock object, so nobody has to delete it.
    SetBkMode(dc, TRANSPARENT);
    *result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    return TRUE;
  }
  return CDisplayDialog::OnMessage(message, wParam, lParam, result);
}

BOOL CGlyforaInstall::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED) {
    struct Choice {
      int button;
      uint32_t space;
      const char16_t* type;
      const char16_t* option;
    } choices[] = {{kMaximum, requiredAll_, u"NormalGlyfora", u"Maximum"},
                   {kTypical, requiredTypical_, u"NormalGlyfora", u"Typical"},
                   {kMinimum, requiredMinimum_, u"NormalGlyfora", u"Minimum"},
                   {kNone, 0, u"NoGlyfora", u"None"}};
    for (const Choice& c : choices) {
      if (c.button != id) continue;
      // The space is taken before the dialog ends, so a display that follows sees what is left.
      // Declining the fonts costs nothing.
      if (c.button != kNone) TakeSpace(c.space);
      StoreChoice(c.type, c.option);
      EndDialog(IDOK);
      return TRUE;
    }
  }
  return CDisplayDialog::OnCommand(id, code, control);
}

int CGlyforaInstall::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CGlyforaInstall dialog(thread);
  return RunDisplay(dialog, keepThread, thread);
}

BOOL CGlyforaLimitedInstall::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  if (!GetSymbolTable() ||
      !ReadNumbers({{u"RequiredDiskSpace_Lim", &required_}, {u"FontsProvided_Lim", &fonts_}})) {
    StopInstallation(*this, kLimitedSource);
    return TRUE;
  }
  // As in the full dialog, a missing figure is replaced by the need itself, which keeps the button
  // enabled.
  available_ = Available(required_);
  ShowNumber(hwnd_, kAvailableText, available_);
  ShowNumber(hwnd_, kFonts, fonts_);
  ShowNumber(hwnd_, kSpace, required_);
  if (required_ > available_) {
    // Only the install button is disabled; the user can still decline the fonts and close the
    // dialog.
    EnableWindow(GetDlgItem(kLimited), FALSE);
    SetDlgItemTextW(hwnd_, kPrompt, ResourceString(CGlyforaInstall::kNoRoomString).c_str());
  }
  if (!ComeForward()) StopInstallation(*this, kLimitedSource);
  return TRUE;
}

BOOL CGlyforaLimitedInstall::OnCommand(WORD id, WORD code, HWND control) {
  if (code == BN_CLICKED && id == kLimited) {
    TakeSpace(required_);
    StoreChoice(u"LimitedGlyfora", u"Limited");
    EndDialog(IDOK);
    return TRUE;
  }
  if (code == BN_CLICKED && id == kNone) {
    StoreChoice(u"NoGlyfora", u"None");
    EndDialog(IDOK);
    return TRUE;
  }
  return CDisplayDialog::OnCommand(id, code, control);
}

int CGlyforaLimitedInstall::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CGlyforaLimitedInstall dialog(thread);
  // DoModal is called directly because RunDisplay would first switch the resource module to this
  // display's own library.
  const INT_PTR result = dialog.DoModal();
  thread->mainWindow = nullptr;
  keepThread = 0;
  return result == IDABORT ? 0 : 1;
}

BOOL CGlyforaWait::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  ComeForward();
  CLog* log = GetLog();
  // Windows gives the same number to every program that registers the same string, which is how
  // the installer's message is recognised here.
  exitMessage_ = RegisterWindowMessageW(u"GlyforaExiting");
  if (!exitMessage_) {
    LogText(log, u"\nGlyfora: Error: Unable to Register Glyfora Message\n");
    StopFontInstall();
    return TRUE;
  }
  LogLine(log, u"\nGlyfora: Glyfora Message is %u.\n", exitMessage_);
  startMessage_ = RegisterWindowMessageW(u"StartGlyforaBatch");
  if (!startMessage_) {
    LogText(log, u"\nGlyfora: Error: Unable to Register StartInstall Message\n");
    StopFontInstall();
    return TRUE;
  }
  // Posted, not called, so that OnInitDialog returns and the dialog's message loop is running
  // before the installer starts.
  PostMessageW(hwnd_, startMessage_, 0, 0);
  return TRUE;
}

BOOL CGlyforaWait::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // An unregistered message has the number 0, which is also WM_NULL, so a zero id must never
  // match.
  if (startMessage_ && message == startMessage_) {
    StartInstaller();
    *result = 0;
    return TRUE;
  }
  if (exitMessage_ && message == exitMessage_) {
    LogText(GetLog(), u"\nGlyfora: Received Exit Message. Closing.\n");
    EndDialog(IDOK);
    *result = 0;
    return TRUE;
  }
  return CDisplayDialog::OnMessage(message, wParam, lParam, result);
}

bool CGlyforaWait::AnsiCommandLine(WView commandLine, std::string* ansi) {
  char buffer[kCommandLineBytes];
  // The limit of 1023 bytes leaves room for the terminator within the 1024. The length is passed
  // explicitly, so no terminator is written and the count is the text alone. An empty line also
  // gives 0 and is accepted as an empty string.
  const int n = WideCharToMultiByte(CP_ACP, 0, commandLine.data(), int(commandLine.size()), buffer,
                                    int(kCommandLineBytes - 1), nullptr, nullptr);
  // Nothing written for a line that does not fit: it is never cut short.
  if (n <= 0 && !commandLine.empty()) return false;
  ansi->assign(buffer, size_t(n > 0 ? n : 0));
  return true;
}

void CGlyforaWait::StartInstaller() {
  CLog* log = GetLog();
  if (!GetSymbolTable()) {
    LogText(log, u"\nGlyfora: Error: Could not get symbol table\n");
    LogText(log, u"\nGlyfora: Error: Stopping Installation\n");
    ReportProjectError(0, __LINE__, kWaitSource, kPrjDisplayFailed);
    // Without the symbol table the whole display action fails. The failures after this point give
    // up only the fonts.
    thread_->SetDisplaySucceeded(0);
    EndDialog(IDCANCEL);
    return;
  }
  WString option, fontsPath, listName, executable;
  if (!ResolveSymbol(u"GLYFORAINSTALLOPTION", option)) {
    LogText(log, u"\nGlyfora: Error: Could not determine install option\n");
    return StopFontInstall();
  }
  if (!ResolveSymbol(u"QZFONTSPATH", fontsPath)) {
    LogText(log, u"\nGlyfora: Error: Could not determine fonts path\n");
    return StopFontInstall();
  }
  // The option is part of the symbol's name: "Typical" looks up "GlyforaTypicalList". A new option
  // therefore needs a list symbol to match.
  if (!ResolveSymbol(FormatText(u"Glyfora%sList", {option}), listName)) {
    LogText(log, u"\nGlyfora: Error: Could not determine fonts list name\n");
    return StopFontInstall();
  }
  if (!ResolveSymbol(u"GLYFORAEXECUTABLE", executable)) {
    LogText(log, u"\nGlyfora: Error: Could not determine glyfora executable\n");
    return StopFontInstall();
  }
  // No separator is put after the path, so the symbol must end with one. "D:\FONTS\", "SETUP.EXE"
  // and "TYP.LST" give "D:\FONTS\SETUP.EXE /b D:\FONTS\TYP.LST /h " and this dialog's window
  // handle as a decimal number.
  const WString commandLine =
      FormatText(u"%s%s /b %s%s /h %u", {fontsPath, executable, fontsPath, listName, HandleToUlong(hwnd_)});
  LogText(log, commandLine);
  std::string ansi;
  if (!AnsiCommandLine(commandLine, &ansi)) {
    LogText(log, u"\nGlyfora: Error: Command line too long\n");
    return StopFontInstall();
  }
  // An installer that does not start would never send its exit message.
  if (WinExec(ansi.c_str(), SW_SHOWNORMAL) <= 31) {
    LogText(log, u"\nGlyfora: Error: Unable to start the Glyfora installer\n");
    return StopFontInstall();
  }
}

void CGlyforaWait::StopFontInstall() {
  LogText(GetLog(), u"\nGlyfora: Error: Stopping Glyfora Installation\n");
  ReportProjectError(0, __LINE__, kWaitSource, kPrjFontInstallStopped);
  // IDCANCEL is not IDABORT, so RunDisplay still answers 1, and the display action is not marked
  // as failed.
  EndDialog(IDCANCEL);
}

int CGlyforaWait::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CGlyforaWait dialog(thread);
  return RunDisplay(dialog, keepThread, thread);
}
