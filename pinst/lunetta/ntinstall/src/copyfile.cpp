/*
 * Turns script lines into file operations for the Windows Setup queue and into entries for the
 * uninstall script. For both classes SetFromLine comes first, then Enqueue, which only queues the
 * work; the files change when the queue is committed. WriteUninstall for a copy depends on the
 * outcome of that commit, so it belongs after it.
 */
#include "copyfile.h"

#include <vector>

#include "cfgfile.h"
#include "errors.h"
#include "log.h"

namespace {

constexpr char16_t kSource[] = u"copyfile";

constexpr size_t kMinCopyFields = 4;
constexpr size_t kMaxCopyFields = 6;

// The text as a platform argument: null for an empty part.
const char16_t* Part(const WString& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

CCopyFile::CCopyFile(WView section, bool uninstallOnly) : CInstallObject(section, kTypeCopyFile, false) {
  uninstallOnly_ = uninstallOnly;
}

// The first character is the separator: "|a.dll|Disk1|C:\App\|2048" gives source, media,
// destination and size. Style and uninstall flag may follow. An empty line gives no fields and is
// refused by the count.
int CCopyFile::SetFromLine(WView line) {
  line_ = WString(line);
  std::vector<WString> fields;
  if (!line.empty()) Split(line.substr(1), line.substr(0, 1), fields);
  if (fields.size() < kMinCopyFields || fields.size() > kMaxCopyFields)
    return ReportError(0, __LINE__, kSource, kMsgBadFileLine, line_);
  source_.SetPath(fields[0]);
  media_ = fields[1];
  destination_.SetPath(fields[2]);
  size_ = DecimalValue(fields[3]);
  // An empty style field keeps the default, so the sixth field can be given without choosing a
  // style.
  if (fields.size() > 4 && !fields[4].empty()) copyStyle_ = uint32_t(DecimalValue(fields[4]));
  // Any sixth field other than T or TRUE, even an empty one, turns the uninstall entry off.
  // Leaving the field out keeps the default.
  if (fields.size() > 5)
    uninstallMode_ =
        EqualNoCase(fields[5], u"T") || EqualNoCase(fields[5], u"TRUE") ? kUninstallOptional : kUninstallNo;
  return 1;
}

int CCopyFile::Enqueue(HSPFILEQ queue) {
  // Both paths are expanded here, with the returned texts unused, before their parts are taken.
  source_.GetPath(true);
  destination_.GetPath(true);
  // A destination that names only a directory takes the source's file name.
  if (destination_.GetFileName().empty()) destination_.SetFileName(source_.GetFileName());
  // Part returns pointers into these strings, so they must be locals that outlive the queue call.
  const WString root = source_.GetDrive(), directory = source_.GetDirectory(), file = source_.GetFileName();
  const WString targetDirectory = destination_.GetDriveAndDirectory(), targetFile = destination_.GetFileName();
  if (!SetupQueueCopyW(queue, Part(root), Part(directory), Part(file), media_.c_str(), nullptr, Part(targetDirectory),
                       Part(targetFile), copyStyle_))
    return ReportError(0, __LINE__, kSource, kMsgFileEntryRefused);
  return 1;
}

WString CCopyFile::Target() { return destination_.GetPath(true); }

int CCopyFile::WriteUninstall(CCfgFile& uninstall, CInstallObject* action) {
  if (uninstallMode_ == kUninstallNo) return 1;
  // A copy the commit skipped left somebody else's file there: the uninstall
  // run must not delete it.
  if (!uninstallOnly_ && !written_) return 1;
  const WString section(action->Section());
  int32_t n = uninstall.AppendIndex(section);
  if (n < 0) return 0;
  // An uninstall-only copy passes on its whole line to be parsed again. A normal copy records just
  // the expanded target path.
  return uninstall.WriteIndexedKey(section, n, uninstallOnly_ ? line_ : destination_.GetPath(true));
}

int CCopyFile::Trace() {
  CLog* log = GetLog();
  LogLine(log, u"Copy File Source ");
  source_.Trace();
  LogLine(log, u"Destination ");
  destination_.Trace();
  return LogLine(log, u"Style [%d] Media [%s] Size [%d]\n", int32_t(copyStyle_), media_, size_);
}

CDeleteFile::CDeleteFile(WView section, bool uninstallOnly) : CInstallObject(section, kTypeDeleteFile, false) {
  uninstallOnly_ = uninstallOnly;
}

// The whole line is the path, with no leading separator and no fields.
int CDeleteFile::SetFromLine(WView line) {
  line_ = WString(line);
  path_.SetPath(line);
  return 1;
}

int CDeleteFile::Enqueue(HSPFILEQ queue) {
  const WString path = path_.GetPath(true);
  // With a null second part, the first argument is taken as the full path.
  return SetupQueueDeleteW(queue, path.c_str(), nullptr) ? 1 : 0;
}

// A delete done while installing leaves nothing to undo, so only uninstall-only entries are
// recorded. The line is written unexpanded.
int CDeleteFile::WriteUninstall(CCfgFile& uninstall, CInstallObject* action) {
  if (!uninstallOnly_) return 1;
  const WString section(action->Section());
  int32_t n = uninstall.AppendIndex(section);
  return n >= 0 ? uninstall.WriteIndexedKey(section, n, line_) : 0;
}

int CDeleteFile::Trace() {
  LogLine(GetLog(), u"Delete File ");
  return path_.Trace();
}
