// The environment check: shows nothing while all is well; a check that
// fails shows its dialog, fails the display action and skips the rest.
// It leaves the free space after the install in AvailableDiskSpace and
// redirects the source disks of an install run from a copy on disk.
#pragma once

#include <cstdint>

#include "displaycommon.h"

class CSymbol;

class CEnvCheck {
 public:
  explicit CEnvCheck(CDisplayActionThread* thread) : thread_(thread) {}

  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  // The steps in order; each answers the display's result so far.
  int ReadSymbols();
  int CheckOS();
  int CheckAdministrator();
  int CheckDiskSpace();
  int RedirectSourceDisks();
  bool GoOn() const { return goOn_ != 0; }

 private:
  // Shows a check's dialog as the thread's main window and fails the
  // display action; 0 when it could not be shown.
  int Refuse(CDisplayDialog& dialog, WView notShownLine);

  CDisplayActionThread* thread_;
  CSymbol* symbols_ = nullptr;
  WString osName_;
  WString supportedOS_;
  WString systemDrive_;
  WString sourcePath_;
  WString diskDirectory_;
  uint32_t requiredKB_ = 0;
  int32_t goOn_ = 1;
};

// The check's dialogs; button 1020 closes each with Cancel.
class CEnvCheckDialog : public CDisplayDialog {
 public:
  CEnvCheckDialog(UINT templateId, CDisplayActionThread* thread) : CDisplayDialog(templateId, thread) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

  static constexpr int kClose = 1020;
};

class CNotEnoughDiskSpaceDialog : public CEnvCheckDialog {
 public:
  explicit CNotEnoughDiskSpaceDialog(CDisplayActionThread* thread) : CEnvCheckDialog(kTemplate, thread) {}
  // The required space in whole megabytes, into the text's format.
  BOOL OnInitDialog() override;

  static constexpr UINT kTemplate = 129;
  static constexpr int kText = 1;
};

class COSCheckDialog : public CEnvCheckDialog {
 public:
  explicit COSCheckDialog(CDisplayActionThread* thread) : CEnvCheckDialog(kTemplate, thread) {}
  static constexpr UINT kTemplate = 131;
};

// Built with the others; no step of the check shows it.
class CUseCdDialog : public CEnvCheckDialog {
 public:
  explicit CUseCdDialog(CDisplayActionThread* thread) : CEnvCheckDialog(kTemplate, thread) {}
  static constexpr UINT kTemplate = 132;
};
