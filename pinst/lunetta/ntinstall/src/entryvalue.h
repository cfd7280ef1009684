// One entry line of an environment action: a named value added to or
// deleted from a registry key or a settings-store section.
#pragma once

#include <cisreg.h>
#include <crossinstancestore.h>

#include <cstdint>
#include <vector>

#include "expandable.h"
#include "installobject.h"

inline constexpr char16_t kTypeEntryValue[] = u"EntryValue";
// The name of a registry key's default value.
inline constexpr char16_t kNoName[] = u"<No Name>";

class CEntryValue : public CInstallObject {
 public:
  // section: the action's section followed by the entry's number.
  explicit CEntryValue(WView section) : CInstallObject(section, kTypeEntryValue, false) {}

  // Filled by SetFromLine.
  int ReadFromCfg(CCfgFile&) override { return 0; }
  // An added value (not the default value) records its delete line in the
  // action's section.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* action) override;
  int Trace() override;

  // SEP operation SEP type SEP name [SEP value ...]; empty values dropped.
  int SetFromLine(WView line);
  // The n-th value, expanded or raw; empty beyond the list.
  WString GetValueText(size_t n, bool expand);
  int ApplyToRegistry(CISReg& registry);
  int ApplyToStore(CrossInstanceStore& store);

  bool Adds() const { return add_ != 0; }
  CExpandableString& Name() { return name_; }
  WView EntryType() const { return entryType_; }
  size_t ValueCount() const { return values_.size(); }

 private:
  int32_t add_ = 0;
  CExpandableString name_;
  std::vector<CExpandableString> values_;
  WString entryType_;
  uint32_t accessMode_ = CISsamTakeAccess;
};

// Applies each entry it visits to the store it holds, else to the registry.
class CEntryValueDoVisitor : public CSVisitor {
 public:
  explicit CEntryValueDoVisitor(CISReg* registry) : registry_(registry) {}
  explicit CEntryValueDoVisitor(CrossInstanceStore* store) : store_(store) {}
  int Visit(CSElement* element, int32_t kind) override;

 private:
  CISReg* registry_ = nullptr;
  CrossInstanceStore* store_ = nullptr;
};

// Hexadecimal text as bytes: case ignored, a leading "0x" dropped, an odd
// count gets a leading 0, pairs high half first ("0x1A2" gives 01 A2). A
// character that is no hexadecimal digit reports 145 (after 176 when it is
// the second of a pair) and fails.
bool HexBytes(WView text, std::vector<uint8_t>& bytes);
