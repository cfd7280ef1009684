/*
 * Evaluates a comparison taken from a script section. ReadFromCfg splits the text into two
 * operands and an operator, Do expands the operands and compares them, and WriteUninstall stores
 * the unexpanded operands again with the uninstall operator. The operands stay unexpanded until
 * Do, so symbols set by earlier steps can still affect the result.
 */
#include "conditional.h"

#include "cfgfile.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kEqual[] = u"==";
constexpr char16_t kDiffer[] = u"!=";

bool OnlyOf(WView text, WView allowed) {
  for (char16_t c : text)
    if (allowed.find(c) == WView::npos) return false;
  return true;
}

bool TrueText(WView text) { return EqualNoCase(text, u"TRUE") || EqualNoCase(text, u"T"); }

}  // namespace

// "0x1F" is hex and "12" is a number, but "1F" without the prefix is a string. Hex is tried first,
// and an "x" may recur after the prefix.
WString InferValueType(WView text) {
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X') &&
      OnlyOf(text, u"0123456789abcdefABCDEFxX"))
    return kSymbolHex;
  if (OnlyOf(text, u"0123456789")) return kSymbolNumber;
  if (TrueText(text) || EqualNoCase(text, u"FALSE") || EqualNoCase(text, u"F")) return kSymbolBool;
  return kSymbolString;
}

int CConditionalAction::ReadFromCfg(CCfgFile& script) {
  if (!CInstallObject::ReadFromCfg(script)) return 0;
  WString evaluate;
  script.ReadKey(section_, u"evaluate", evaluate, u"");
  // "==" is looked for first, so a text holding both operators is split at "==".
  if (Contains(evaluate, kEqual))
    operator_ = kEqual;
  else if (Contains(evaluate, kDiffer))
    operator_ = kDiffer;
  else
    return 0;
  std::vector<WString> operands;
  Split(evaluate, operator_, operands);
  // A repeated operator, as in "a==b==c", gives three parts and is refused.
  if (operands.size() != 2) return 0;
  left_.Set(operands[0]);
  right_.Set(operands[1]);
  WString uninstallOperator;
  script.ReadKey(section_, u"UninstallOperator", uninstallOperator, u"");
  if (!uninstallOperator.empty()) {
    if (uninstallOperator != kEqual && uninstallOperator != kDiffer) return 0;
    uninstallOperator_ = uninstallOperator;
  } else if (uninstallOnly_) {
    // An uninstall-only condition without its own uninstall operator passes its comparison on
    // unchanged.
    uninstallOperator_ = operator_;
  }
  return 1;
}

int CConditionalAction::Do() {
  const WString left = left_.Get(true), right = right_.Get(true);
  const WString type = InferValueType(left);
  bool equal = false;
  // Operands of different types are unequal: "10" and "0x10" fail "==" and satisfy "!=". Within a
  // type the value counts, so "007" equals "7" and "T" equals "TRUE".
  if (type == InferValueType(right)) {
    if (type == kSymbolString)
      equal = EqualNoCase(left, right);
    else if (type == kSymbolNumber)
      equal = DecimalValue(left) == DecimalValue(right);
    else if (type == kSymbolHex)
      equal = HexValue(left) == HexValue(right);
    else
      equal = TrueText(left) == TrueText(right);
  }
  return (operator_ == kEqual) == equal ? 1 : 0;
}

int CConditionalAction::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  if (uninstallOperator_.empty()) return 1;
  if (!uninstall.WriteKey(section_, u"evaluate", left_.Raw() + uninstallOperator_ + right_.Raw())) return 0;
  return WriteUninstallRecord(uninstall, parent, Type());
}

int CConditionalAction::Trace() {
  CInstallObject::Trace();
  return LogLine(GetLog(), u"%s %s %s\n", left_.Raw(), operator_, right_.Raw());
}
