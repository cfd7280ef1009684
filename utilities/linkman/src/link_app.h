// The link manager's application object: all its work runs in the start-up,
// which answers FALSE, so the program ends without a message loop.
#pragma once

#include <string>

#include <fw/app.h>

#include "link_command.h"

namespace linkman {

// The string of linkres shown when a link does not start.
inline constexpr UINT kLinkFailedText = 1042;

class LinkApp : public fw::Application {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override { return fw::Application::ExitInstance(); }

 private:
  // The section of the request; "PrinterSection" of "Defaults" is written
  // only when it changes.
  void ChooseSection(const LinkRequest& request);
  void Launch(const LinkRequest& request);
  void ShowFailure();

  std::u16string section_;
  std::u16string fileName_;
};

}  // namespace linkman
