// A machine-wide named mutex ("SHRMUT_" + name) with a nesting count per
// object; ownership belongs to the acquiring thread.
#pragma once

#include <nt/base.h>

#include "comsvc_api.h"

inline constexpr LONG CSMUTEX_FAILED = -2821;
inline constexpr LONG CSMUTEX_STILL_COUNTED = -2822;
inline constexpr LONG CSMUTEX_STILL_HELD = 2823;

class COMSVC_API CSMutex final {
 public:
  // A name of more than 120 characters is refused: the object then has no
  // mutex and every Aquire fails.
  explicit CSMutex(const WCHAR* name);
  // Closes the handle unless acquisitions are still counted.
  ~CSMutex();
  CSMutex(const CSMutex&) = delete;
  CSMutex& operator=(const CSMutex&) = delete;

  // 0, or -2821.
  virtual LONG Aquire();
  // 0 when released to count 0, 2823 while acquisitions remain, -2821.
  virtual LONG Release();

 private:
  LONG CreateTheMutex(const WCHAR* kernelName);
  LONG AquireTheMutex();
  LONG ReleaseTheMutex();
  LONG DeleteTheMutex();

  LONG count_;
  HANDLE mutex_;
};
