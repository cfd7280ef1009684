#include "symbolcomparevisitor.h"

#include <new>

#include "errors.h"
#include "symbol.h"

namespace {
constexpr char16_t kSource[] = u"symbolcomparevisitor";
// Set while a redefinition is reported: should CurrentName itself be of
// another type, its store fails quietly instead of reporting again.
thread_local bool tReportingRedefinition = false;
}  // namespace

int CSymbolCompareVisitor::Compare(CSElement* element, int32_t& direction) {
  direction = kSearchStop;
  if (!status_) return 0;
  auto* node = dynamic_cast<CSymbol*>(element);
  if (!node) return 0;
  int order = CompareNoCase(node->Name(), name_);
  if (order > 0) {
    direction = kSearchFirst;
    return 1;
  }
  if (order < 0) {
    direction = kSearchSecond;
    return 1;
  }
  if (!EqualNoCase(type_, kSymbolAny) && !EqualNoCase(value_, kCurrentValue) &&
      !EqualNoCase(node->Type(), type_)) {
    status_ = 0;
    if (tReportingRedefinition) return 0;
    tReportingRedefinition = true;
    // The message names both through symbols; storing them searches the
    // table again, which is safe because this search ends here.
    const WString name(node->Name());
    const WString expected = type_;
    StoreSymbol(u"CurrentName", name, kSymbolString, true);
    StoreSymbol(u"CurrentExpectedType", expected, kSymbolString, true);
    int r = ReportError(0, __LINE__, kSource, kMsgSymbolTypeChanged);
    tReportingRedefinition = false;
    return r;
  }
  found_ = node;
  direction = kSearchMatch;
  return 1;
}

int CSymbolCompareVisitor::CreateElement(CSElement*& created) {
  created = nullptr;
  if (value_ == kCurrentValue) {
    status_ = 0;
    return ReportError(0, __LINE__, kSource, kMsgBadSymbolLine, name_);
  }
  CSymbol* symbol = new (std::nothrow) CSymbol(name_, value_, type_, u"");
  if (!symbol) {
    status_ = 0;
    return ReportError(0, __LINE__, kSource, kMsgNoMemory);
  }
  created = symbol;
  found_ = symbol;
  return 1;
}

int CSymbolCompareVisitor::FoundElement(CSElement* element) {
  if (overwrite_) UpdateSymbol(dynamic_cast<CSymbol*>(element), name_, value_, type_);
  return 1;
}

CSymbol* CSymbolCompareVisitor::Found() const { return dynamic_cast<CSymbol*>(found_); }
