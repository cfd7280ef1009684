// A path that may hold symbol references, split into drive, directory and
// file name.
#pragma once

#include "utility.h"

class CPathName {
 public:
  explicit CPathName(WView path = {}) : path_(path) {}

  // With expand (once), the stored path is expanded in place.
  WString GetPath(bool expand);
  // "C:" (empty without a drive).
  WString GetDrive();
  // Up to and with the last backslash (or slash), after the drive.
  WString GetDirectory();
  // Name and extension.
  WString GetFileName();
  WString GetDriveAndDirectory();
  void SetFileName(WView name);
  void SetPath(WView path);
  int Trace() const;

 private:
  struct Parts {
    WString drive, directory, file;
  };
  Parts Split();

  WString path_;
  bool expanded_ = false;
};
