// The one lock of the installer's shared structures.
//
// Display threads read and change the symbol table, the install-object
// registry (and the status of a found object) and the list of error objects
// while the main thread runs the install. Everything that walks or changes
// them holds this lock; it is recursive because expansion resolves symbols,
// which may report errors, which expand their messages.
#pragma once

#include <mutex>

std::recursive_mutex& EngineMutex();

class CEngineLock {
 public:
  CEngineLock();
  ~CEngineLock();
  CEngineLock(const CEngineLock&) = delete;
  CEngineLock& operator=(const CEngineLock&) = delete;
};

// Lets go of every level of the lock this thread holds, and takes them back
// at destruction. An alert dialog is shown this way: its display thread
// needs the symbols while the reporting thread waits for it.
class CEngineRelease {
 public:
  CEngineRelease();
  ~CEngineRelease();
  CEngineRelease(const CEngineRelease&) = delete;
  CEngineRelease& operator=(const CEngineRelease&) = delete;

 private:
  int levels_;
};
