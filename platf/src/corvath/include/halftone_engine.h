// The halftoning engine: an outside library chosen by the OS (htengine1 on
// Win32s, htengine2 on Windows NT, htengine3 elsewhere) and bound by name.
// Every call answers -1400 without reaching the engine unless the library
// loaded, every entry bound and the world was made.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "halftone_callbacks.h"
#include "qz_wrappers.h"
#include "vp_renderer.h"
#include "vpcore_api.h"

enum class EngineState : int32_t { NotLoaded = 0, Usable = 1, Failed = 3 };

inline constexpr int kEngineEntries = 14;
inline constexpr int kEngineToolkitEntries = 3;

// A library and its entry names, bound in the order of HalftoneEngine's
// entries; the toolkit names are empty except for htengine3.
struct EngineLibrary {
  const WCHAR* fileName;
  const char* names[kEngineEntries];
  const char* toolkitNames[kEngineToolkitEntries];
};

// The library of an OS code (QZGetOSVersion).
VPCORE_API const EngineLibrary& EngineLibraryFor(TQZOS os);

class VPCORE_API HalftoneEngine : public RendererEngine {
 public:
  // The library of this system's OS.
  HalftoneEngine();
  // A given library, bound as for os (the toolkit calls run for Windows 95).
  HalftoneEngine(const EngineLibrary& library, TQZOS os);
  ~HalftoneEngine() override;
  HalftoneEngine(const HalftoneEngine&) = delete;
  HalftoneEngine& operator=(const HalftoneEngine&) = delete;

  // Fixed global memory on Windows 95 and other systems, movable (and locked
  // for the object's life) on Win32s and Windows NT.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  EngineState State() const { return state_; }
  TQZOS OSCode() const { return os_; }
  const HalftoneCallbacks& Callbacks() const { return callbacks_; }

  LONG StartJob(void* renderer) override;
  LONG EndJob(void* renderer) override;
  LONG StartPage(void* renderer) override;
  LONG EndPage(void* renderer) override;
  LONG SetConfiguration(const HalftoneConfig* config, void* renderer) override;
  LONG HalfToneBand(int rows, void* renderer) override;
  LONG SkipWhiteSpace(int rows, void* renderer) override;
  LONG FlushRasters(LONG value);
  LONG SaveState(LONG value);
  LONG RestoreState(LONG value);
  LONG MemoryReq(LONG a, LONG b, LONG c);
  // Registers another table: -1400 when not usable or callbacks is null.
  LONG SetCallbacks(const HalftoneCallbacks* callbacks, LONG value);

 private:
  void Construct(const EngineLibrary& library);
  bool Usable() const { return state_ == EngineState::Usable; }

  uint32_t worldSlot_ = 0, world_ = 0;
  uint32_t toolkitSlot_ = 0, toolkit_ = 0;
  TQZOS os_ = TQZOSUnknown;
  ULONG toolkitLibrary_ = 0, library_ = 0;
  EngineState state_ = EngineState::NotLoaded;
  FARPROC entries_[kEngineEntries + kEngineToolkitEntries] = {};
  HalftoneCallbacks callbacks_{};
};
