/*
 * Runs a fixed chain of checks on one CEnvCheck object before an install. ReadSymbols fills the
 * fields that the later steps use, so it has to come first. Two values steer the chain: a step's
 * result of 0 means the display itself failed, while a cleared goOn_ means the check gave a
 * verdict against the install; either one ends it. Refuse is the shared path for verdicts that
 * show a dialog, and the dialogs at the end of the code serve it.
 */
#include "envcheck.h"

#include "environment.h"
#include "errors.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"envcheck";
constexpr char16_t kDiskSpaceSource[] = u"notenoughdiskspacedialog";

WString Upper(WView text) {
  WString out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}

}  // namespace

int CEnvCheck::StartDisplay(int& keepThread, CDisplayActionThread* thread) {
  CEnvCheck check(thread);
  UseDisplayResources(thread);
  WaitForBackgroundWindow();
  int result = 1;
  using Step = int (CEnvCheck::*)();
  for (Step step : {&CEnvCheck::ReadSymbols, &CEnvCheck::CheckOS, &CEnvCheck::CheckAdministrator,
                    &CEnvCheck::CheckDiskSpace, &CEnvCheck::RedirectSourceDisks}) {
    // A refused check can still answer 1, because its dialog was shown properly; goOn_ is what
    // keeps the next step from running then.
    if (!result || !check.GoOn()) break;
    result = (check.*step)();
  }
  keepThread = 0;
  return result;
}

int CEnvCheck::ReadSymbols() {
  symbols_ = GetSymbolTable();
  if (!symbols_) {
    DisplayFailed(kSource, __LINE__, u"\nCould not get symbol table\n");
    return 0;
  }
  struct Text {
    const char16_t* name;
    WString* value;
    const char16_t* missing;
  } texts[] = {
      {u"OS", &osName_, u"\nCould not resolve OS symbol\n"},
      {u"SupportedOSList", &supportedOS_, u"\nCould not resolve SupportedOSList symbol\n"},
      {u"OSDRIVE", &systemDrive_, u"\nCould not resolve OSDRIVE symbol\n"},
      {u"SourcePath", &sourcePath_, u"\nCould not resolve SourcePath symbol\n"},
      {u"DISKSUBDIRNAME", &diskDirectory_, u"\nCould not resolve DISKSUBDIRNAME symbol\n"},
  };
  // The first symbol that cannot be resolved ends the step with its own log line, leaving the
  // later fields empty.
  for (const Text& t : texts) {
    if (!ResolveSymbol(t.name, *t.value)) {
      DisplayFailed(kSource, __LINE__, t.missing);
      return 0;
    }
  }
  // Both are put in upper case so that the search in RedirectSourceDisks ignores case. Only a to z
  // change, and the redirected paths come out in upper case too.
  sourcePath_ = Upper(sourcePath_);
  diskDirectory_ = Upper(diskDirectory_);
  if (!GetNumberSymbol(u"RequiredDiskSpace", requiredKB_, u"number")) {
    DisplayFailed(kSource, __LINE__, u"\nCould not resolve RequiredDiskSpace symbol\n");
    return 0;
  }
  return 1;
}

int CEnvCheck::Refuse(CDisplayDialog& dialog, WView notShownLine) {
  int result = 1;
  if (NotShown(dialog.DoModal())) {
    DisplayFailed(kSource, __LINE__, notShownLine);
    result = 0;
  }
  thread_->mainWindow = nullptr;
  // Being refused fails the display action even when the dialog was shown and the result stays 1.
  thread_->SetDisplaySucceeded(0);
  goOn_ = 0;
  return result;
}

int CEnvCheck::CheckOS() {
  std::vector<WString> supported;
  // The list's first character is its separator: ";A;B" is split at ";" into "A" and "B". A list
  // of one character or none supports no system, so the check refuses.
  if (supportedOS_.size() > 1) Split(WView(supportedOS_).substr(1), WView(supportedOS_).substr(0, 1), supported);
  for (const WString& os : supported)
    if (os == osName_) return 1;
  COSCheckDialog dialog(thread_);
  return Refuse(dialog, u"\nUnable to Display the Incorrect OS Dialog\n");
}

int CEnvCheck::CheckAdministrator() {
  bool administrator = false;
  if (!GetBoolSymbol(u"IsAdministrator", administrator)) {
    goOn_ = 0;
    DisplayFailed(kSource, __LINE__, u"\nCould not resolve IsAdministrator symbol\n");
    return 0;
  }
  // Without administrator rights the answer is still 1, since nothing went wrong in the check;
  // goOn_ at 0 ends the chain. No dialog is shown, only the project error is reported.
  goOn_ = administrator ? 1 : 0;
  CLog* log = GetLog();
  if (administrator) {
    LogText(log, u"\nUser is System Administrator\n");
    return 1;
  }
  LogText(log, u"\nUser is not System Administrator\n");
  ReportProjectError(0, __LINE__, kSource, kPrjNotAdministrator);
  thread_->SetDisplaySucceeded(0);
  return 1;
}

int CEnvCheck::CheckDiskSpace() {
  CLog* log = GetLog();
  uint64_t freeKB = 0;
  CEnvironment* environment = GetEnvironment();
  // An unknown free space does not stop the install. The step then passes without storing
  // AvailableDiskSpace, which readers of that symbol must allow for.
  if (!environment || !environment->GetFreeDiskSpaceKB(systemDrive_ + u"\\", freeKB)) {
    LogText(log, u"\nCould not get available disk space\n");
    return 1;
  }
  // The figures are 32-bit kilobytes, as the symbols hold them.
  const uint32_t free32 = uint32_t(freeKB);
  // Equal figures are refused as well, so the subtraction below gives at least 1 and cannot wrap.
  // With 500000 free and 120000 required, AvailableDiskSpace becomes 380000.
  if (requiredKB_ >= free32) {
    CNotEnoughDiskSpaceDialog dialog(thread_);
    return Refuse(dialog, u"\nUnable to Display Not Enough Space Dialog\n");
  }
  LogLine(log, u"Available Disk Space = %d Kbytes\n", free32);
  LogLine(log, u"Required Disk Space  = %d Kbytes\n", requiredKB_);
  if (!StoreSymbol(u"AvailableDiskSpace", FormatText(u"%d", {free32 - requiredKB_}), u"number", true)) {
    DisplayFailed(kSource, __LINE__, u"\nCould not add AvailableDiskSpace symbol\n");
    return 0;
  }
  uint32_t after = 0;
  GetNumberSymbol(u"AvailableDiskSpace", after, u"number");
  LogLine(log, u"Available Disk Space after driver install = %d Kbytes\n", after);
  return 1;
}

int CEnvCheck::RedirectSourceDisks() {
  // An empty directory name would be found at position 0 of any path, so it is treated as not
  // found and nothing is redirected.
  const size_t at = diskDirectory_.empty() ? WString::npos : sourcePath_.find(diskDirectory_);
  if (at == WString::npos) return 1;
  // With the source path "C:\COPY\DISK1\" and the directory name "DISK", the match is at 8 and the
  // prefix is "C:\COPY\". SOURCEDISK2 then becomes "C:\COPY\DISK2\".
  const WString prefix = sourcePath_.substr(0, at);
  CLog* log = GetLog();
  // Only symbols that already exist are replaced. The loop ends at the first number without one,
  // so the numbering must start at 1 and have no gaps.
  for (uint32_t n = 1;; ++n) {
    const WString name = FormatText(u"SOURCEDISK%d", {n});
    CSymbol* existing = nullptr;
    if (!LookupSymbol(name, &existing)) return 1;
    const WString value = FormatText(u"%s%s%d\\", {prefix, diskDirectory_, n});
    LogLine(log, u"Setting %s to %s\n", name, value);
    if (!StoreSymbol(name, value, u"string", true)) {
      DisplayFailed(kSource, __LINE__, u"\n Could not add SOURCEDISKN symbol to symbol table\n");
      return 0;
    }
  }
}

BOOL CEnvCheckDialog::OnInitDialog() {
  CDisplayDialog::OnInitDialog();
  ComeForward();
  return TRUE;
}

BOOL CEnvCheckDialog::OnCommand(WORD id, WORD code, HWND control) {
  if (id == kClose && code == BN_CLICKED) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  return CDisplayDialog::OnCommand(id, code, control);
}

BOOL CNotEnoughDiskSpaceDialog::OnInitDialog() {
  uint32_t requiredKB = 0;
  if (!GetSymbolTable()) {
    DisplayFailed(kDiskSpaceSource, __LINE__, u"\nCould not get symbol table\n");
    return TRUE;
  }
  if (!GetNumberSymbol(u"RequiredDiskSpace", requiredKB, u"number")) {
    DisplayFailed(kDiskSpaceSource, __LINE__, u"\nCould not get RequiredDiskSpace from symbol table\n");
    return TRUE;
  }
  // Shifting by 10 divides by 1024 and rounds down: 204800 KB shows as 200, and 2047 KB as 1.
  SetDlgItemTextW(hwnd_, kText, FormatControl(hwnd_, kText, requiredKB >> 10).c_str());
  return CEnvCheckDialog::OnInitDialog();
}
