/*
 * Turns one separator-led entry line into an add or delete of a named value, then carries it out
 * against a registry key or a settings store. SetFromLine has to succeed first, since the apply,
 * trace and uninstall steps work from the fields it fills. Symbols in names and values are
 * expanded when the entry is applied, not when it is parsed. The visitor picks the target and
 * passes back the result, 1 for success and 0 for failure. For added entries a matching delete
 * line can be written, which SetFromLine can read again.
 */
#include "entryvalue.h"

#include <new>

#include "cfgfile.h"
#include "errors.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"entryvalue";

constexpr size_t kMinAddFields = 4;     // operation, type, name, value
constexpr size_t kMinDeleteFields = 3;  // operation, type, name

// The registry store names the types exactly; scripts may write any case.
const char16_t* const kRegistryTypes[] = {u"REG_DWORD", u"REG_BINARY", u"REG_MULTI_SZ"};

// Gives back the table's own spelling, so the store gets the exact type name whatever case the
// script used. REG_SZ is not in the table because ApplyToRegistry handles it before calling here.
const char16_t* RegistryBytesType(WView type) {
  for (const char16_t* t : kRegistryTypes)
    if (EqualNoCase(type, t)) return t;
  return nullptr;
}

// Knows upper-case digits only; HexBytes folds the text to upper case before calling.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

// Empty text, or a bare "0x", succeeds with no bytes. When a bad digit makes it fail, bytes keeps
// the pairs decoded so far, so callers use it only after success.
bool HexBytes(WView text, std::vector<uint8_t>& bytes) {
  WString digits;
  for (char16_t c : text) digits += (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
  // The prefix must go before the padding: "0X1A2" has five characters, and a 0 put in front first
  // would hide the prefix from this test.
  if (digits.size() >= 2 && digits[0] == u'0' && digits[1] == u'X') digits.erase(0, 2);
  // The even count is also what keeps digits[i + 1] inside the string in the loop below.
  if (digits.size() % 2) digits.insert(digits.begin(), u'0');
  bytes.clear();
  try {
    bytes.reserve(digits.size() / 2);
  } catch (const std::bad_alloc&) {
    return ReportError(0, __LINE__, kSource, kMsgHexNoMemory);
  }
  for (size_t i = 0; i < digits.size(); i += 2) {
    int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
    if (high < 0) return ReportError(0, __LINE__, kSource, kMsgBadHexText, WString(text));
    if (low < 0) {
      ReportError(0, __LINE__, kSource, kMsgHexOddDigit);
      return ReportError(0, __LINE__, kSource, kMsgBadHexText, WString(text));
    }
    bytes.push_back(uint8_t(high << 4 | low));
  }
  return true;
}

// The line's first character is its separator, so "/ADD/REG_SZ/Path/abc" splits into ADD, REG_SZ,
// Path and abc. A line with too few fields is reported before the type, name and values are
// touched.
int CEntryValue::SetFromLine(WView line) {
  std::vector<WString> fields;
  if (!line.empty()) Split(line.substr(1), line.substr(0, 1), fields);
  // A first field other than ADD selects deletion, which needs no value and so one field fewer.
  add_ = !fields.empty() && EqualNoCase(fields[0], u"ADD");
  if (fields.size() < (add_ ? kMinAddFields : kMinDeleteFields))
    return ReportError(0, __LINE__, kSource, kMsgBadEntryLine, WString(line));
  entryType_ = fields[1];
  name_ = CExpandableString(fields[2]);
  // Values are appended to the list, and a dropped empty one moves the later ones down: a, empty,
  // b become values 0 and 1.
  for (size_t i = 3; i < fields.size(); ++i)
    if (!fields[i].empty()) values_.emplace_back(fields[i]);
  return 1;
}

WString CEntryValue::GetValueText(size_t n, bool expand) {
  return n < values_.size() ? values_[n].Get(expand) : WString();
}

int CEntryValue::ApplyToRegistry(CISReg& registry) {
  const WString name = name_.Get(true);
  const bool defaultValue = EqualNoCase(name, kNoName);
  // The default value has no name to delete by here, so only adding it as REG_SZ gets through.
  if (defaultValue && (!add_ || !EqualNoCase(entryType_, u"REG_SZ")))
    return ReportError(0, __LINE__, kSource, kMsgNoNameNotAllowed, entryType_);
  const auto sam = CISsam(accessMode_);
  // Deletion is settled before the type is examined, so a delete line's type plays no part for a
  // named value.
  if (!add_) {
    if (registry.Delete(name.c_str(), static_cast<const char*>(nullptr)) != CISRegOK)
      return ReportError(0, __LINE__, kSource, kMsgEntryNotDeleted, name);
    return 1;
  }
  if (EqualNoCase(entryType_, u"REG_SZ")) {
    const WString value = GetValueText(0, true);
    CISRegErr e = defaultValue ? registry.Store(value.c_str(), sam) : registry.Store(name.c_str(), value.c_str(), sam);
    if (e == CISRegOK) return 1;
    // The report below passes no texts, so the name and value are left in symbols before it is
    // made.
    StoreSymbol(u"CurrentEntry", name, kSymbolString, true);
    StoreSymbol(u"CurrentValue", value, kSymbolString, true);
    return ReportError(0, __LINE__, kSource, kMsgTextEntryNotStored);
  }
  const char16_t* type = RegistryBytesType(entryType_);
  if (!type) return ReportError(0, __LINE__, kSource, kMsgBadEntryType);
  std::vector<uint8_t> bytes;
  if (EqualNoCase(type, u"REG_DWORD")) {
    const uint32_t number = uint32_t(DecimalValue(GetValueText(0, true)));
    // Lowest byte first, as REG_DWORD is laid out: 258 (0x102) gives 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(number >> shift));
  } else if (EqualNoCase(type, u"REG_BINARY")) {
    // HexBytes has already reported the reason, so no second report is made.
    if (!HexBytes(GetValueText(0, true), bytes)) return 0;
  } else {
    // Each value is written as low byte, high byte pairs with its own terminator, and one more
    // terminator closes the list. "AB" and "C" take 6 + 4 + 2 = 12 bytes.
    for (size_t i = 0; i < values_.size(); ++i) {
      for (char16_t c : GetValueText(i, true) + u'\0') {
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
      }
    }
    bytes.push_back(0);
    bytes.push_back(0);
  }
  // The store takes at most 65535 bytes; a longer value is not written.
  if (bytes.size() > 0xFFFF ||
      registry.Store(name.c_str(), bytes.data(), static_cast<unsigned short>(bytes.size()), type, sam) != CISRegOK)
    return ReportError(0, __LINE__, kSource, kMsgEntryNotStored, name);
  return 1;
}

int CEntryValue::ApplyToStore(CrossInstanceStore& store) {
  const WString name = name_.Get(true);
  if (!add_) {
    if (store.Delete(name.c_str()) != CISErrOK) return ReportError(0, __LINE__, kSource, kMsgEntryNotDeleted, name);
    return 1;
  }
  if (EqualNoCase(entryType_, u"CIS_SZ")) {
    const WString value = GetValueText(0, true);
    if (store.StoreStr(name.c_str(), value.c_str()) == CISErrOK) return 1;
    StoreSymbol(u"CurrentEntry", name, kSymbolString, true);
    StoreSymbol(u"CurrentValue", value, kSymbolString, true);
    return ReportError(0, __LINE__, kSource, kMsgTextEntryNotStored);
  }
  CISErr e;
  if (EqualNoCase(entryType_, u"CIS_DWORD")) {
    ULONG number = ULONG(DecimalValue(GetValueText(0, true)));
    e = store.StoreDWord(name.c_str(), number);
  } else if (EqualNoCase(entryType_, u"CIS_BINARY")) {
    std::vector<uint8_t> bytes;
    if (!HexBytes(GetValueText(0, true), bytes)) return 0;
    // The length travels as an unsigned short, in which 65536 would become 0. The oversize case is
    // turned into an error code so that the common check below reports it.
    e = bytes.size() > 0xFFFF
            ? CISErrBadArgument
            : store.StoreGenericBytes(name.c_str(), bytes.data(), static_cast<unsigned short>(bytes.size()));
  } else {
    return ReportError(0, __LINE__, kSource, kMsgBadEntryType);
  }
  if (e != CISErrOK) return ReportError(0, __LINE__, kSource, kMsgEntryNotStored, name);
  return 1;
}

// Only an added, named value leaves a line. The name is written expanded, so the uninstall run
// does not need the symbols of this one.
int CEntryValue::WriteUninstall(CCfgFile& uninstall, CInstallObject* action) {
  if (!add_) return 1;
  const WString name = name_.Get(true);
  if (EqualNoCase(name, kNoName)) return 1;
  // The separator is chosen with the text of all three fields in view, because the line is split
  // on it later. With "/" the result is "/Del/REG_DWORD/Name", the three fields a deletion needs.
  const char16_t sep = ChooseSeparator(name + u"Del" + entryType_);
  const WString line = WString(1, sep) + u"Del" + sep + entryType_ + sep + name;
  const WString section(action->Section());
  int32_t n = uninstall.AppendIndex(section);
  return n >= 0 ? uninstall.WriteIndexedKey(section, n, line) : 0;
}

int CEntryValue::Trace() {
  CLog* log = GetLog();
  int r = LogLine(log, u"%s Entry Value %s = %s\n", add_ ? u"Add" : u"Delete", name_.Raw(), entryType_);
  for (CExpandableString& v : values_) r = LogLine(log, u"%s ", v.Raw());
  return LogLine(log, u"\n") && r;
}

// Elements of other kinds answer 1, so a walk over mixed elements is not stopped by them.
int CEntryValueDoVisitor::Visit(CSElement* element, int32_t) {
  auto* entry = dynamic_cast<CEntryValue*>(element);
  if (!entry) return 1;
  if (store_) return entry->ApplyToStore(*store_);
  return registry_ ? entry->ApplyToRegistry(*registry_) : 0;
}
