/*
 * Makes or removes one directory, as read from the script section, and treats a directory already
 * in the wanted state as success. A create writes a record with the opposite command, which the
 * same ReadFromCfg turns into a removal.
 */
#include "diraction.h"

#include <errno.h>
#include <nt/direct.h>
#include <nt/file.h>

#include "cfgfile.h"
#include "errors.h"
#include "log.h"

namespace {

constexpr char16_t kSource[] = u"diraction";

bool IsDirectory(const WString& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int CDirAction::ReadFromCfg(CCfgFile& script) {
  if (!CInstallObject::ReadFromCfg(script)) return 0;
  script.ReadKeyInto(section_, u"Dir", directory_);
  WString command;
  script.ReadKey(section_, u"Command", command, u"");
  if (directory_.Empty() || command.empty()) return 0;
  // Only "add", in any case, creates; every other non-empty command removes. The "Del" that
  // WriteUninstall records therefore reads back as 0.
  create_ = EqualNoCase(command, u"add") ? 1 : 0;
  return 1;
}

int CDirAction::Do() {
  const WString path = directory_.Get(true);
  bool ok;
  if (create_) {
    // Access denied counts only where the directory is there all the same
    // (a drive root, an existing protected directory): a creation that
    // really failed is reported.
    ok = _wmkdir(path.c_str()) == 0 || errno == EEXIST || (errno == EACCES && IsDirectory(path));
  } else {
    // A directory that is already gone counts as removed. One that still holds files makes _wrmdir
    // fail, so its contents are never lost here.
    ok = _wrmdir(path.c_str()) == 0 || errno == ENOENT;
  }
  if (ok) return 1;
  // An optional action still returns 0 but reports no error.
  if (optional_) return 0;
  return create_ ? ReportError(0, __LINE__, kSource, kMsgDirNotCreated, path)
                 : ReportError(0, __LINE__, kSource, kMsgDirNotRemoved, path);
}

int CDirAction::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  if (!create_ || uninstallMode_ == kUninstallNo) return 1;
  // The path is written expanded, so the record keeps the directory this run used.
  if (!uninstall.WriteKey(section_, u"Dir", directory_.Get(true))) return 0;
  if (!uninstall.WriteKey(section_, u"Command", u"Del")) return 0;
  return WriteUninstallRecord(uninstall, parent, Type());
}

int CDirAction::Trace() {
  CInstallObject::Trace();
  return LogLine(GetLog(), u"%s  %s\n", create_ ? u"MKdir" : u"RMdir", directory_.Raw());
}
