// The configuration tool's application object: one instance per machine,
// cfgres as the resource module, the main dialog as its window.
#pragma once

#include <memory>

#include <fw/app.h>

namespace cfgtool {

class ConfigDialog;

inline constexpr char16_t kInstanceMutex[] = u"Is_HackerMenu_Running";

class ConfigApp : public fw::Application {
 public:
  ConfigApp();
  ~ConfigApp() override;
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  HANDLE mutex_ = nullptr;
  bool ownsMutex_ = false;
  ULONG cfgres_ = 0;
  bool wantDialog_ = false;
  std::unique_ptr<ConfigDialog> dialog_;
};

}  // namespace cfgtool
