// "Are you sure": asked before the licence dialog or the port wizard stops
// the installation. OK resumes, Cancel stops.
#pragma once

#include "displaycommon.h"

class CAreYouSureDialog : public CDisplayDialog {
 public:
  CAreYouSureDialog(CDisplayActionThread* thread, HWND parent) : CDisplayDialog(kTemplate, thread) { parent_ = parent; }
  BOOL OnInitDialog() override;

  static constexpr UINT kTemplate = 123;
  static constexpr int kText = 1026;
  static constexpr UINT kQuestion = 26;
};

// The help dialogs: plain dialogs that come to the foreground.
class CHelpDialog : public CDisplayDialog {
 public:
  CHelpDialog(UINT templateId, CDisplayActionThread* thread, HWND parent) : CDisplayDialog(templateId, thread) {
    parent_ = parent;
  }
  BOOL OnInitDialog() override;
};

class CLicenseHelp : public CHelpDialog {
 public:
  CLicenseHelp(CDisplayActionThread* thread, HWND parent) : CHelpDialog(kTemplate, thread, parent) {}
  static constexpr UINT kTemplate = 110;
};

// The port wizard's help: its first page's and the communication check's.
class CLocalPortHelp : public CHelpDialog {
 public:
  CLocalPortHelp(CDisplayActionThread* thread, HWND parent) : CHelpDialog(kTemplate, thread, parent) {}
  static constexpr UINT kTemplate = 130;
};

class CCheckCommunicationHelp : public CHelpDialog {
 public:
  CCheckCommunicationHelp(CDisplayActionThread* thread, HWND parent) : CHelpDialog(kTemplate, thread, parent) {}
  static constexpr UINT kTemplate = 118;
};
