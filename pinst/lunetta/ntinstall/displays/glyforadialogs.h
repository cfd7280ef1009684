// The font manager's dialogs: the choice of its install type (or of its
// limited install), and the wait for its own installer, which announces
// its end with the registered message "GlyforaExiting".
#pragma once

#include <cstdint>

#include "displaycommon.h"

class CGlyforaInstall : public CDisplayDialog {
 public:
  explicit CGlyforaInstall(CDisplayActionThread* thread) : CDisplayDialog(kTemplate, thread) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  static constexpr UINT kTemplate = 126;
  static constexpr int kMaximum = 1043, kTypical = 1041, kMinimum = 1042, kNone = 1044;
  static constexpr int kAvailableText = 1052, kFontsAll = 1048, kFontsTypical = 1046, kFontsMinimum = 1047;
  static constexpr int kSpaceAll = 1051, kSpaceTypical = 1049, kSpaceMinimum = 1050;
  static constexpr int kPrompt = 1045, kWarning = 45, kMinimumNote = 1060;
  static constexpr UINT kNoRoomString = 49;

 private:
  uint32_t requiredAll_ = 0, requiredTypical_ = 0, requiredMinimum_ = 0;
  uint32_t fontsAll_ = 0, fontsTypical_ = 0, fontsMinimum_ = 0;
  uint32_t available_ = 0;
};

class CGlyforaLimitedInstall : public CDisplayDialog {
 public:
  explicit CGlyforaLimitedInstall(CDisplayActionThread* thread) : CDisplayDialog(kTemplate, thread) {}
  BOOL OnInitDialog() override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  // Uses the resource library that an earlier display made current.
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  static constexpr UINT kTemplate = 133;
  static constexpr int kLimited = 1043, kNone = 1044;
  static constexpr int kAvailableText = 1052, kFonts = 1048, kSpace = 1051, kPrompt = 1045;

 private:
  uint32_t required_ = 0, fonts_ = 0, available_ = 0;
};

class CGlyforaWait : public CDisplayDialog {
 public:
  explicit CGlyforaWait(CDisplayActionThread* thread) : CDisplayDialog(kTemplate, thread) {}
  BOOL OnInitDialog() override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  // The installer's command line in the machine's ANSI code page, or false
  // when it does not fit the buffer the start takes.
  static bool AnsiCommandLine(WView commandLine, std::string* ansi);

  static constexpr UINT kTemplate = 128;
  static constexpr size_t kCommandLineBytes = 1024;  // with its terminator

 private:
  void StartInstaller();
  // Gives up the font manager's install only; the display action goes on.
  void StopFontInstall();

  uint32_t startMessage_ = 0;
  uint32_t exitMessage_ = 0;
};
