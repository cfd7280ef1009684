/*
 * Counts the levels each thread holds of one recursive mutex, so a release can drop them all and
 * later restore them.
 */
#include "engine_lock.h"

namespace {
// Levels of the lock this thread holds.
thread_local int tLevels = 0;
}  // namespace

std::recursive_mutex& EngineMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

CEngineLock::CEngineLock() {
  EngineMutex().lock();
  ++tLevels;
}

CEngineLock::~CEngineLock() {
  --tLevels;
  EngineMutex().unlock();
}

CEngineRelease::CEngineRelease() : levels_(tLevels) {
  // With two levels held this unlocks twice, and the destructor locks twice.
  for (int i = 0; i < levels_; ++i) EngineMutex().unlock();
  tLevels = 0;
}

CEngineRelease::~CEngineRelease() {
  for (int i = 0; i < levels_; ++i) EngineMutex().lock();
  tLevels = levels_;
}
