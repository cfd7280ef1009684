// The Services page: four buttons that start the link manager for the
// printer's service tools and help.
#pragma once

#include <functional>
#include <string>

#include "qzui_page.h"

class C_ServicePage : public C_QZUIPropPage {
  FW_DECLARE_DYNCREATE(C_ServicePage);

 public:
  C_ServicePage(const std::u16string& title, long printerType, const std::u16string& port);

  BOOL OnCommand(WORD id, WORD code, HWND control) override;

  static constexpr char16_t kComponent = u'P';
  static constexpr int kContexts[4] = {50, 51, 56, 52};
  // "linkman.EXE P<context> <type> <port>" of button 1 to 4.
  std::u16string CommandLine(int button) const;

  // How a button starts its program (CSCreateProcess); its answer is not
  // shown, linkman reports its own failures.
  std::function<long(const char16_t* commandLine, short showWindow)> startProcess;

 protected:
  C_ServicePage();

 private:
  long printerType_ = 0;
  std::u16string port_;
};
