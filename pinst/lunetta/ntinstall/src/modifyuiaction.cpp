/*
 * Creates a shell shortcut and records how to undo it. ReadFromCfg collects the shortcut's
 * properties and refuses the section when a required one is empty; Do expands them, sets them on a
 * shell link object and saves that to the link file. WriteUninstall takes one of two forms: a
 * shortcut made by the install becomes a file to delete, while an uninstall-only action is copied
 * into the uninstall script with its own keys, to be carried out there.
 */
#include "modifyuiaction.h"

#include <nt/com.h>

#include "cfgfile.h"
#include "errors.h"
#include "log.h"
#include "objecttypes.h"

namespace {

constexpr char16_t kSource[] = u"modifyuiaction";

struct ShowRow {
  const char16_t* word;
  int32_t command;
};
// Read in both directions: ReadFromCfg turns the word into the number that SetShowCmd takes,
// WriteUninstall turns the number back into the word.
constexpr ShowRow kShowCommands[] = {{u"NORMAL", 1}, {u"MINIMIZED", 2}, {u"MAXIMIZED", 3}};

// Releases an interface on every path.
template <typename T>
struct Released {
  // Starts null, so a failed creation or query leaves nothing to release.
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

}  // namespace

int CModifyUIAction::ReadFromCfg(CCfgFile& script) {
  if (!CInstallObject::ReadFromCfg(script)) return 0;
  script.ReadKeyInto(section_, u"IconFileName", iconFileName_);
  if (iconFileName_.Empty()) return 0;
  WString show;
  script.ReadKey(section_, u"ShowCommand", show, u"");
  if (show.empty()) return 0;
  // A word outside the table is not refused here; showCommand_ then keeps its earlier value.
  for (const ShowRow& row : kShowCommands)
    if (EqualNoCase(show, row.word)) showCommand_ = row.command;
  script.ReadKeyInto(section_, u"ExeName", exeName_);
  if (exeName_.Empty()) return 0;
  script.ReadKeyInto(section_, u"WorkingDirectory", workingDirectory_);
  script.ReadKeyInto(section_, u"CmdLineParameters", cmdLineParameters_);
  script.ReadKeyInto(section_, u"LinkFileName", linkFileName_);
  if (linkFileName_.Empty()) return 0;
  script.ReadKeyInto(section_, u"ShortcutDesc", shortcutDesc_);
  if (shortcutDesc_.Empty()) return 0;
  WString offset;
  script.ReadKey(section_, u"IconOffset", offset, u"");
  // A missing IconOffset means the first icon, index 0.
  iconOffset_ = offset.empty() ? 0 : DecimalValue(offset);
  return 1;
}

int CModifyUIAction::Do() {
  if (FAILED(CoInitialize(nullptr))) return 0;
  int r = 0;
  {
    // The block around the interfaces makes their destructors run before COM is shut down below; a
    // Release after that could call into an unloaded library.
    Released<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link.p)))) {
      r = ReportError(0, __LINE__, kSource, kMsgLinkNotCreated);
    } else {
      link.p->SetPath(exeName_.Get(true).c_str());
      link.p->SetDescription(shortcutDesc_.Get(true).c_str());
      link.p->SetArguments(cmdLineParameters_.Get(true).c_str());
      link.p->SetIconLocation(iconFileName_.Get(true).c_str(), iconOffset_);
      link.p->SetWorkingDirectory(workingDirectory_.Get(true).c_str());
      link.p->SetShowCmd(showCommand_);
      // Declared after link and therefore released before it.
      Released<IPersistFile> file;
      if (FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p))))
        ReportError(0, __LINE__, kSource, kMsgLinkNotSet);
      else
        r = SUCCEEDED(file.p->Save(linkFileName_.Get(true).c_str(), TRUE)) ? 1 : 0;
      if (!r) r = ReportError(0, __LINE__, kSource, kMsgLinkNotSaved);
    }
  }
  OleUninitialize();
  return r;
}

int CModifyUIAction::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  // Nothing is recorded, and that counts as success.
  if (uninstallMode_ == kUninstallNo) return 1;
  if (!uninstallOnly_) {
    // The link file name goes in as one more numbered line of the section, whose type becomes that
    // of a delete-files action. A negative index means that no line could be appended.
    int32_t n = uninstall.AppendIndex(section_);
    if (n < 0 || !uninstall.WriteIndexedKey(section_, n, linkFileName_.Get(true))) return 0;
    return WriteUninstallRecord(uninstall, parent, kTypeDeleteFilesAction);
  }
  const char16_t* show = nullptr;
  for (const ShowRow& row : kShowCommands)
    if (row.command == showCommand_) show = row.word;
  // A command without a word cannot be written back, so the record fails before any key is
  // written.
  if (!show) return 0;
  if (!uninstall.WriteKeyFrom(section_, u"IconFileName", iconFileName_)) return 0;
  if (!uninstall.WriteKey(section_, u"ShowCommand", show)) return 0;
  if (!uninstall.WriteKeyFrom(section_, u"ExeName", exeName_)) return 0;
  // The two optional properties are left out when empty; ReadFromCfg accepts a section without
  // them. The others are written unconditionally.
  if (!workingDirectory_.Empty() && !uninstall.WriteKeyFrom(section_, u"WorkingDirectory", workingDirectory_)) return 0;
  if (!cmdLineParameters_.Empty() && !uninstall.WriteKeyFrom(section_, u"CmdLineParameters", cmdLineParameters_))
    return 0;
  if (!uninstall.WriteKeyFrom(section_, u"LinkFileName", linkFileName_)) return 0;
  if (!uninstall.WriteKeyFrom(section_, u"ShortcutDesc", shortcutDesc_)) return 0;
  if (!uninstall.WriteKey(section_, u"IconOffset", DecimalText(iconOffset_))) return 0;
  return WriteUninstallRecord(uninstall, parent, Type());
}

int CModifyUIAction::Trace() {
  int r = CInstallObject::Trace();
  CLog* log = GetLog();
  // With the log not open yet only the base part has been traced. The texts below are the raw
  // ones, with their symbols unexpanded.
  if (!log || !log->IsOpen()) return r;
  LogLine(log, u"   m_ExeName = %s\n", exeName_.Raw());
  LogLine(log, u"   m_CmdLineParameters = %s\n", cmdLineParameters_.Raw());
  LogLine(log, u"   m_WorkingDirectory = %s\n", workingDirectory_.Raw());
  LogLine(log, u"   m_IconFileName = %s\n", iconFileName_.Raw());
  LogLine(log, u"   m_ShortcutDesc = %s\n", shortcutDesc_.Raw());
  LogLine(log, u"   m_LinkFileName = %s\n", linkFileName_.Raw());
  LogLine(log, u"   m_ShowCommand = %d\n", showCommand_);
  LogLine(log, u"   m_IconOffset = %d\n", iconOffset_);
  return r;
}
