// Conditions in an install script: a comparison that fails its object when
// it does not hold.
#pragma once

#include "installobject.h"

// "hex" (0x and hexadecimal characters), "number" (decimal digits, the empty
// text too), "bool" (TRUE, T, FALSE, F) or "string".
WString InferValueType(WView text);

class CConditionalAction : public CInstallAction {
 public:
  CConditionalAction(WView section, WView type, bool optional)
      : CInstallObject(section, type, optional), CInstallAction(section, type, optional) {}

  // evaluate: left, "==" or "!=", right; UninstallOperator "==" or "!=".
  // Malformed texts fail without a message.
  int ReadFromCfg(CCfgFile& script) override;
  // Both operands expanded and compared by their inferred types.
  int Do() override;
  // The comparison with the uninstall operator, when there is one.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Trace() override;

  const WString& Operator() const { return operator_; }
  const WString& UninstallOperator() const { return uninstallOperator_; }

 private:
  CExpandableString left_;
  CExpandableString right_;
  WString operator_;
  WString uninstallOperator_;
};
