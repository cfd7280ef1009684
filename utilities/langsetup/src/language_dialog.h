// The launcher's language dialog: decides the language, and asks only when
// the choice is not clear (template 102 of the launcher's own resources).
#pragma once

#include <string>
#include <vector>

#include <fw/dialog.h>

#include "language_choice.h"
#include "language_list.h"

namespace langsetup {

inline constexpr UINT kLanguageTemplate = 102;
inline constexpr int kLanguageBox = 1000;

class CLanguageDialog : public fw::Dialog {
 public:
  // `launcherDirectory` in the ANSI code page, as the list's path is built.
  explicit CLanguageDialog(std::string launcherDirectory, HWND parent = nullptr);

  // The chosen code; empty when the list was unusable.
  const char* chosenCode() const { return chosenCode_; }
  int environment() const { return environment_; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void Choose(int entry);

  std::string launcherDirectory_;
  char chosenCode_[16] = {};
  std::u16string selection_;
  std::vector<LanguageEntry> entries_;
  uint16_t systemPrimary_ = 0;
  uint16_t systemSublanguage_ = 0;
  LanguageRoles roles_;
  int environment_ = kNoEnvironment;
};

}  // namespace langsetup
