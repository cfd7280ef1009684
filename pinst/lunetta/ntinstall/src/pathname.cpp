/*
 * Holds one path and cuts it into parts on request. The part getters and SetFileName go through
 * Split, which first expands the stored text, so even a getter can change path_.
 */
#include "pathname.h"

#include "expandable.h"
#include "log.h"

WString CPathName::GetPath(bool expand) {
  if (expand && !expanded_) {
    ExpandText(path_);
    expanded_ = true;
  }
  return path_;
}

CPathName::Parts CPathName::Split() {
  const WString path = GetPath(true);
  Parts p;
  WView rest = path;
  // "C:\dir\a.txt" splits into "C:", "\dir\" and "a.txt"; a path without a slash is all file name.
  if (rest.size() >= 2 && rest[1] == u':') {
    p.drive = WString(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  size_t slash = rest.find_last_of(u"\\/");
  if (slash != WView::npos) {
    p.directory = WString(rest.substr(0, slash + 1));
    rest.remove_prefix(slash + 1);
  }
  p.file = WString(rest);
  return p;
}

WString CPathName::GetDrive() { return Split().drive; }
WString CPathName::GetDirectory() { return Split().directory; }
WString CPathName::GetFileName() { return Split().file; }

WString CPathName::GetDriveAndDirectory() {
  Parts p = Split();
  return p.drive + p.directory;
}

void CPathName::SetFileName(WView name) {
  Parts p = Split();
  // Split has set expanded_, so symbol references in name stay unexpanded.
  path_ = p.drive + p.directory + WString(name);
}

void CPathName::SetPath(WView path) {
  path_ = WString(path);
  expanded_ = false;
}

int CPathName::Trace() const { return LogLine(GetLog(), u"%s\n", path_); }
