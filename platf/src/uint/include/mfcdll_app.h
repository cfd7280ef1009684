// The library's application object: every resource the pages use comes
// from the sheet resource library.
#pragma once

#include <fw/app.h>

class C_MfcdllApp final : public fw::Application {
 public:
  // FALSE without sheetres: the library does not start.
  BOOL InitInstance() override;
  int ExitInstance() override;

  // The sheet resource library while the library runs, else 0.
  ULONG sheetres() const { return sheetres_; }

  static constexpr const char16_t* kResourceLibrary = u"sheetres.DLL";

 private:
  ULONG sheetres_ = 0;
};

// The library's one application object.
C_MfcdllApp& TheApp();
