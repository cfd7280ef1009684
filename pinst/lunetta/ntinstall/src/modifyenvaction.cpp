/*
 * Applies a list of entry lines to one target, a settings store, a registry key or an INI section,
 * or deletes a registry key tree. ReadFromCfg splits Keys into the target's parts and builds one
 * entry per numbered line; the parts stay unexpanded until Do needs them. Do opens the target and
 * walks the entries over it. WriteUninstall runs after Do, because it depends on keyCreated_,
 * which DoRegistry sets: a key made by this action is undone as a whole, anything else entry by
 * entry.
 */
#include "modifyenvaction.h"

#include <crossinstancestore.h>
#include <nt/registry.h>

#include <new>

#include "cfgfile.h"
#include "errors.h"
#include "log.h"
#include "symbol.h"

namespace {

constexpr char16_t kSource[] = u"modifyenvaction";

// Indexed by EnvTarget, both when Keys is read and when it is written back, so the order must
// follow the enum.
const char16_t* const kTargetWords[] = {u"CIS", u"REG", u"INI"};

struct RootRow {
  const char16_t* name;
  HKEY key;
};

// Matches without regard to case; null for any other name, which KeyExists treats like a key that
// does not open.
HKEY RootKey(WView name) {
  const RootRow rows[] = {{u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                          {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                          {u"HKEY_USERS", HKEY_USERS},
                          {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT}};
  for (const RootRow& r : rows)
    if (EqualNoCase(name, r.name)) return r.key;
  return nullptr;
}

}  // namespace

int CModifyEnvAction::ReadFromCfg(CCfgFile& script) {
  if (!CInstallObject::ReadFromCfg(script)) return 0;
  WString keys;
  script.ReadKey(section_, u"Keys", keys, u"");
  if (keys.empty()) return 0;
  std::vector<WString> fields;
  // The first character of Keys is the separator for the rest.
  // ",REG,ADD,HKEY_USERS,Software,Sample" gives the fields REG, ADD, HKEY_USERS, Software and
  // Sample.
  Split(WView(keys).substr(1), WView(keys).substr(0, 1), fields);
  size_t at = 0;
  const WString word = fields.empty() ? WString() : fields[at++];
  target_ = -1;
  for (int32_t t = kTargetCIS; t <= kTargetINI; ++t)
    if (EqualNoCase(word, kTargetWords[t])) target_ = t;
  if (target_ < 0) {
    StoreSymbol(u"CurrentTarget", word, kSymbolString, true);
    StoreSymbol(u"CurrentName", section_, kSymbolString, true);
    return ReportError(0, __LINE__, kSource, kMsgBadEnvTarget);
  }
  if (at >= fields.size()) return ReportError(0, __LINE__, kSource, kMsgBadRegistryRoot, section_);
  // The ADD or DEL word is optional and read for REG only; without it add_ stays 1 and this field
  // is already the root.
  if (target_ == kTargetREG && (EqualNoCase(fields[at], u"DEL") || EqualNoCase(fields[at], u"ADD"))) {
    add_ = EqualNoCase(fields[at], u"ADD");
    if (++at >= fields.size()) return ReportError(0, __LINE__, kSource, kMsgBadRegistryRoot, section_);
  }
  root_ = CExpandableString(fields[at++]);
  // In the example above at is now 3, so rest is 2: the key names Software and Sample.
  const size_t rest = fields.size() - at;
  switch (target_) {
    case kTargetREG:
      for (; at < fields.size(); ++at) keyNames_.emplace_back(fields[at]);
      break;
    case kTargetCIS:
      if (rest < 1 || rest > 2) return ReportError(0, __LINE__, kSource, kMsgBadStoreSection, section_);
      // With two fields left the first is the second part and the last the object id; with one, it
      // is the id and the second part stays empty.
      if (rest == 2) secondPart_ = CExpandableString(fields[at++]);
      objectId_ = CExpandableString(fields[at]);
      break;
    default:
      if (rest != 1) return ReportError(0, __LINE__, kSource, kMsgBadStoreSection, section_);
      // For an INI target the field read as the root is the file name. Its raw text is copied, so
      // symbols in it are still expanded at run time.
      iniFile_ = CExpandableString(root_.Raw());
      iniSection_ = CExpandableString(fields[at]);
      break;
  }
  // Numbering starts at 0 and the first missing or empty line ends it, so entries behind a gap are
  // not read. Entry 2 of section Env is named Env2.
  for (int32_t n = 0;; ++n) {
    WString line;
    script.ReadIndexedKey(section_, n, line, u"");
    if (line.empty()) return 1;
    const WString name = section_ + DecimalText(n);
    auto* entry = new (std::nothrow) CEntryValue(name);
    if (!entry) return ReportError(0, __LINE__, kSource, kMsgChildNotCreated, name);
    entries_.emplace_back(entry);
    if (!entry->SetFromLine(line)) return 0;
  }
}

int CModifyEnvAction::WalkEntries(CSVisitor& visitor) {
  // A failing entry has been reported; the others still get their turn,
  // and the action fails.
  int r = 1;
  for (auto& e : entries_)
    if (!visitor.Visit(e.get(), kVisitAny)) r = 0;
  return r;
}

// For the names Software, Vendor, Sample it opens Software\Vendor and looks for Sample among its
// subkeys. A parent that cannot be opened is reported and answered with true: the key then does
// not count as created here, and the uninstall script will not delete it whole.
bool CModifyEnvAction::KeyExists(const WString& root, const std::vector<WString>& names) {
  HKEY rootKey = RootKey(root);
  WString parentPath;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    if (i) parentPath += u'\\';
    parentPath += names[i];
  }
  HKEY parent = nullptr;
  if (!rootKey || RegOpenKeyExW(rootKey, parentPath.empty() ? nullptr : parentPath.c_str(), 0, KEY_READ, &parent) !=
                      ERROR_SUCCESS) {
    ReportError(0, __LINE__, kSource, kMsgRegistryKeyNotOpened);
    return true;
  }
  // Registry names are case-insensitive: "SAMPLE" is the key "Sample".
  bool found = false;
  for (DWORD i = 0; !found; ++i) {
    WCHAR name[256];
    // Set again on each pass, because RegEnumKeyExW replaces it with the length of the name it
    // returned. 256 leaves room for the longest key name, 255 characters, and its terminator.
    DWORD size = 256;
    LONG e = RegEnumKeyExW(parent, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_NO_MORE_ITEMS) break;
    if (e != ERROR_SUCCESS) {
      found = true;  // a list that cannot be read: taken as existing
      break;
    }
    found = EqualNoCase(WView(name, size), names.back());
  }
  RegCloseKey(parent);
  return found;
}

int CModifyEnvAction::DoRegistry() {
  const WString root = root_.Get(true);
  std::vector<WString> names;
  CISStringList list;
  for (CExpandableString& k : keyNames_) {
    names.push_back(k.Get(true));
    // An empty name addresses the parent: a deletion would take its whole tree.
    if (names.back().empty()) return ReportError(0, __LINE__, kSource, kMsgRegistryKeyNotOpened);
    if (list.Add(names.back().c_str()) != CISStrOK) return ReportError(0, __LINE__, kSource, kMsgNoMemory);
  }
  if (names.empty()) return ReportError(0, __LINE__, kSource, kMsgRegistryKeyNotOpened);
  // Only an adding action can create its key.
  keyCreated_ = add_ && !KeyExists(root, names);
  CISRegErr e;
  CISReg registry(&e, root.c_str(), &list);
  if (e != CISRegOK) return ReportError(0, __LINE__, kSource, kMsgRegistryKeyNotOpened);
  // A deleting action removes the key with its whole tree; its entry lines are not applied.
  if (!add_) return DeleteKeyTree(root, list);
  CEntryValueDoVisitor apply(&registry);
  return WalkEntries(apply);
}

int CModifyEnvAction::Do() {
  if (target_ == kTargetREG) return DoRegistry();
  CISErr e;
  std::unique_ptr<CrossInstanceStore> store;
  if (target_ == kTargetCIS) {
    const WString part1 = root_.Get(true), part2 = secondPart_.Get(true);
    // Only the low eight bits of the number are kept: 258 becomes 2.
    const auto id = static_cast<unsigned char>(DecimalValue(objectId_.Get(true)) & 0xFF);
    // The store type names the file; the file-name argument stays empty.
    store.reset(new (std::nothrow) CrossInstanceStore(&e, part1.c_str(), part2.c_str(), id, CISTypeStatmon, u""));
  } else {
    const WString section = iniSection_.Get(true), file = iniFile_.Get(true);
    store.reset(new (std::nothrow) CrossInstanceStore(&e, section.c_str(), CISTypeNamed, file.c_str()));
  }
  // The store is tested first: when the allocation fails no constructor has run and e holds no
  // value.
  if (!store || e != CISErrOK) return ReportError(0, __LINE__, kSource, kMsgStoreNotOpened);
  CEntryValueDoVisitor apply(store.get());
  return WalkEntries(apply);
}

int CModifyEnvAction::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  const bool created = target_ == kTargetREG && keyCreated_;
  // Deleting the created key takes its values along, so their own records are left out.
  if (!created) {
    CInstallObjectWriteUninstallVisitor write(uninstall, this, kVisitAny);
    for (auto& e : entries_)
      if (!write.Visit(e.get(), kVisitAny)) return 0;
  }
  // Without a created key, Keys is written only if the section exists by now, for example through
  // the entry records; otherwise there is nothing to undo.
  if (uninstall.SectionExists(section_) || created) {
    std::vector<WString> fields{kTargetWords[target_]};
    if (created) fields.push_back(u"Del");
    fields.push_back(root_.Get(true));
    if (target_ == kTargetCIS) {
      fields.push_back(secondPart_.Get(true));
      fields.push_back(objectId_.Get(true));
    } else if (target_ == kTargetREG) {
      for (CExpandableString& k : keyNames_) fields.push_back(k.Get(true));
    } else {
      fields.push_back(iniSection_.Get(true));
    }
    WString all;
    for (const WString& f : fields) all += f;
    // Chosen from the joined text of all fields, since ReadFromCfg splits at this character and
    // one that also occurred inside a field would shift the fields after it.
    const char16_t sep = ChooseSeparator(all);
    WString keys;
    // Each field gets the separator in front, which also puts it first in Keys, where ReadFromCfg
    // looks for it.
    for (const WString& f : fields) keys += sep + f;
    if (!uninstall.WriteKey(section_, u"Keys", keys)) return 0;
  }
  return WriteUninstallRecord(uninstall, parent, u"ModifyEnvAction");
}

int CModifyEnvAction::Trace() {
  int r = CInstallObject::Trace();
  CLog* log = GetLog();
  if (log && log->IsOpen()) {
    LogLine(log, u"%s Target=", add_ ? u"Add" : u"Delete");
    if (target_ == kTargetREG) {
      LogLine(log, u"REG Root=%s ", root_.Raw());
      for (CExpandableString& k : keyNames_) LogLine(log, u"%s ", k.Raw());
    } else if (target_ == kTargetINI) {
      LogLine(log, u"INI File=%s %s", iniFile_.Raw(), iniSection_.Raw());
    } else {
      LogLine(log, u"CIS Root=%s %s %s", root_.Raw(), secondPart_.Raw(), objectId_.Raw());
    }
    LogLine(log, u"\n");
  }
  for (auto& e : entries_) r = e->Trace();
  return r;
}

// Works depth first with a single path list shared by all levels: each level appends a subkey's
// name, recurses and takes it off again.
int DeleteKeyTree(const WString& root, CISStringList& path) {
  CISRegErr e;
  CISReg registry(&e, root.c_str(), &path);
  if (e != CISRegOK) return 0;
  // All names are fetched before the first deletion, so removing a subkey cannot shift the ones
  // still to come. Positions in the list start at 1.
  CISStringList subkeys;
  // A key that cannot be listed (it does not exist) has nothing below it.
  if (registry.Retrieve(&subkeys) == CISRegOK) {
    for (unsigned char i = 1; i <= subkeys.Count(); ++i) {
      if (path.Add(subkeys.Find(i)) != CISStrOK) return 0;
      int r = DeleteKeyTree(root, path);
      // Done before the result is tested, so the path is restored after a failure too.
      path.Replace(nullptr);
      if (!r) return 0;
    }
  }
  return registry.Delete(root.c_str(), &path) == CISRegOK ? 1 : 0;
}
