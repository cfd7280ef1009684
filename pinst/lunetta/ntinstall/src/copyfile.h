// The entries of the file actions: one file to copy or to delete, read from
// a numbered line of the action's section and handed to the setup queue.
#pragma once

#include <nt/setup.h>

#include <cstdint>

#include "installobject.h"
#include "pathname.h"

inline constexpr char16_t kTypeCopyFile[] = u"CopyFile";
inline constexpr char16_t kTypeDeleteFile[] = u"DeleteFile";

class CCopyFile : public CInstallObject {
 public:
  CCopyFile(WView section, bool uninstallOnly);

  // Filled by SetFromLine; reads nothing.
  int ReadFromCfg(CCfgFile&) override { return 1; }
  // The line as read (uninstall only) or the expanded destination, unless
  // the entry is not to be uninstalled or its copy did not happen.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* action) override;
  int Trace() override;

  // SEP source SEP media SEP destination SEP size [SEP style [SEP uninstall]].
  int SetFromLine(WView line);
  int Enqueue(HSPFILEQ queue);

  // The target as the queue names it (folder and file name, expanded).
  WString Target();
  // The commit wrote the file (now or at the reboot).
  void SetWritten(bool written) { written_ = written; }

  CPathName& Source() { return source_; }
  CPathName& Destination() { return destination_; }
  uint32_t CopyStyle() const { return copyStyle_; }
  WView Media() const { return media_; }
  int32_t Size() const { return size_; }
  WView Line() const { return line_; }

 private:
  CPathName source_;
  CPathName destination_;
  uint32_t copyStyle_ = 0;
  WString media_;
  int32_t size_ = 0;
  WString line_;
  bool written_ = false;
};

class CDeleteFile : public CInstallObject {
 public:
  CDeleteFile(WView section, bool uninstallOnly);

  int ReadFromCfg(CCfgFile&) override { return 1; }
  // Only an uninstall-only entry writes, its line as read.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* action) override;
  int Trace() override;

  // The whole line is the path.
  int SetFromLine(WView line);
  int Enqueue(HSPFILEQ queue);

  CPathName& Path() { return path_; }

 private:
  CPathName path_;
  WString line_;
};
