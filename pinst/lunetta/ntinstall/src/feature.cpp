/*
 * Reads a feature's section into a tree of child objects and later completes that section in the
 * uninstall file. Reading is recursive: a child is created by its type, joined to the tree and
 * read at once, so a nested feature reads its whole subtree before the next entry is looked at.
 * The features being read form a chain through readingParent_, which is set only for the time of a
 * child's read and serves to refuse loops. WriteUninstall must come after the children have
 * written their links, since it reverses them.
 */
#include "feature.h"

#include "cfgfile.h"
#include "errors.h"
#include "objecttypes.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"feature";

// Strips one ",optional" or ",uninstall" at the last comma.
void StripMark(WString& section, bool& optional, bool& uninstallOnly) {
  // "Tools,Optional" becomes "Tools" with optional set, while "a,b" stays whole. Only the last
  // mark goes: "x,optional,uninstall" becomes "x,optional" and is uninstall-only.
  optional = uninstallOnly = false;
  size_t comma = section.rfind(u',');
  if (comma == WString::npos) return;
  WView mark = WView(section).substr(comma + 1);
  if (EqualNoCase(mark, u"optional"))
    optional = true;
  else if (EqualNoCase(mark, u"uninstall"))
    uninstallOnly = true;
  else
    return;
  section.resize(comma);
}

constexpr int kMostNesting = 256;

}  // namespace

bool CFeature::OnReadingChain(WView section, int* depth) const {
  *depth = 0;
  // The walk starts at this feature, so one that lists itself is caught too. Without a match,
  // depth is the chain's length, 1 for the outermost feature.
  for (const CFeature* f = this; f; f = f->readingParent_, ++*depth)
    if (EqualNoCase(f->Section(), section)) return true;
  return false;
}

int CFeature::ReadFromCfg(CCfgFile& script) {
  if (!CInstallObject::ReadFromCfg(script)) return 0;
  if (EqualNoCase(Type(), u"product") && uninstallMode_ == kUninstallFollowsParent)
    uninstallMode_ = kUninstallOptional;
  WString reverse;
  script.ReadKey(section_, u"ReverseOrderForUninstall", reverse, u"");
  if (!reverse.empty()) reverseForUninstall_ = EqualNoCase(reverse, u"TRUE");
  for (int32_t n = 0;; ++n) {
    CExpandableString entry;
    script.ReadIndexedKeyInto(section_, n, entry);
    // The first missing number ends the list, so entries after a gap are not read.
    if (entry.Empty()) return 1;
    WString child = entry.Get(true);
    bool optional, uninstallOnly;
    StripMark(child, optional, uninstallOnly);
    WString type;
    script.ReadKey(child, u"Type", type, u"");
    if (type.empty()) {
      if (optional) continue;
      return ReportError(0, __LINE__, kSource, kMsgChildWithoutType, child);
    }
    int depth = 0;
    if (OnReadingChain(child, &depth) || depth >= kMostNesting)
      return ReportError(0, __LINE__, kSource, kMsgChildNotCreated, child);
    CInstallObject* object = CreateInstallObject(type, child, optional);
    if (!object) {
      if (!IsInstallObjectType(type)) {
        // The report below passes no arguments; the type and name are left in symbols beforehand.
        StoreSymbol(u"CurrentType", type, kSymbolString, true);
        StoreSymbol(u"CurrentName", child, kSymbolString, true);
        ReportError(0, __LINE__, kSource, kMsgUnknownType);
      }
      return ReportError(0, __LINE__, kSource, kMsgChildNotCreated, child);
    }
    AddChild(object);
    object->SetUninstallOnly(uninstallOnly);
    auto* feature = dynamic_cast<CFeature*>(object);
    if (feature) feature->readingParent_ = this;
    const int read = object->ReadFromCfg(script);
    if (feature) feature->readingParent_ = nullptr;
    if (!read) return 0;
  }
}

int CFeature::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  if (!uninstall.SectionExists(section_) && symbolGroup_.Empty()) return 1;
  if (!uninstall.WriteKey(section_, u"Type", Type())) return 0;
  if (reverseForUninstall_) {
    int32_t n = uninstall.GetIndex(section_);
    // Here n is the last index in use. With n = 3 the loop swaps 0 with 3 and 1 with 2, then stops
    // as the indexes cross.
    for (int32_t i = 0; i < n; ++i, --n) {
      WString a, b;
      uninstall.ReadIndexedKey(section_, i, a, u"");
      uninstall.ReadIndexedKey(section_, n, b, u"");
      uninstall.WriteIndexedKey(section_, i, b);
      uninstall.WriteIndexedKey(section_, n, a);
    }
  }
  return CInstallObject::WriteUninstall(uninstall, parent);
}
