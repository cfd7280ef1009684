/*
 * Loads the halftoning DLL that fits the running OS, binds its entries by name and forwards the
 * renderer's calls to them. Construct moves the state from NotLoaded to Usable or Failed, and the
 * forwarding methods test that state first, returning kEngineNotLoaded rather than calling through
 * an unbound pointer. On TQZOSWin95 a second, toolkit world is built on the first one and receives
 * callbacks before it. The destructor closes the worlds before it frees the library that holds
 * their code.
 */
#include "halftone_engine.h"

#include <new>

#include <nt/memory.h>

#include "cssystem.h"

// The engine's own declarations, kept apart from the renderer's records of
// the same layout.
#include <stdint.h>
namespace hte {
#include "htengine.h"
}

// Pointers to the core's records are handed straight to the engine, so sizes that drift apart must
// stop the build. Equal sizes do not prove equal field order, so a field moved in one header has
// to be moved in the other by hand.
static_assert(sizeof(hte::PlaneDescriptor) == sizeof(PlaneDescriptor));
static_assert(sizeof(hte::RasterRow) == sizeof(RasterRow));
static_assert(sizeof(hte::QZRaster) == sizeof(QZRaster));
static_assert(sizeof(hte::HalftoneConfig) == sizeof(HalftoneConfig));
static_assert(sizeof(hte::HalftoneCallbacks) == sizeof(HalftoneCallbacks));

namespace {

// These values index entries_, and their order has to match the name tables below, with the
// toolkit names following the fourteen main ones. A value inserted in one place only would call
// the wrong function through the wrong type.
enum Entry {
  kInitWorld,
  kDeinitWorld,
  kStartJob,
  kEndJob,
  kStartPage,
  kFlushRasters,
  kEndPage,
  kSetConfiguration,
  kHalfToneBand,
  kSkipWhiteSpace,
  kSaveState,
  kRestoreState,
  kMemoryReq,
  kSetHTCB,
  kTKInitWorld,
  kTKDeinitWorld,
  kTKSetHTCB,
};

// EngineLibraryFor picks from this table by position. The empty toolkit lists of the first two
// libraries are null names, which end the binding loop in Construct.
const EngineLibrary kLibraries[3] = {
    {u"htengine1.DLL",
     {"HTInitWorld", "HTDeinitWorld", "HTStartJob", "HTEndJob", "HTStartPage", "HTFlushRasters", "HTEndPage",
      "HTSetConfiguration", "HTHalfToneBand", "HTSkipWhiteSpace", "HTSaveState", "HTRestoreState", "HTMemoryReq",
      "HTSetHTCB"},
     {}},
    {u"htengine2.DLL",
     {"HTInitWorld", "HTDeinitWorld", "HTStartJob", "HTEndJob", "HTStartPage", "HTFlushRasters", "HTEndPage",
      "HTSetConfiguration", "HTHalfToneBand", "HTSkipWhiteSpace", "HTSaveState", "HTRestoreState", "HTMemoryReq",
      "HTSetHTCB"},
     {}},
    {u"htengine3.DLL",
     {"TKHTInitWorld", "TKHTDeinitWorld", "TKHTStartJob", "TKHTEndJob", "TKHTStartPage", "TKHTFlushRasters",
      "TKHTEndPage", "TKHTSetConfiguration", "TKHTHalfToneBand", "TKHTSkipWhiteSpace", "TKHTSaveState",
      "TKHTRestoreState", "TKHTMemoryReq", "TKHTSetHTCB"},
     {"TKInitWorld", "TKDeinitWorld", "TKSetHTCB"}},
};

// The entries that take records, typed with the core's records: their names
// and layouts are the engine's, so these are the entries' exact types, which
// an indirect call must use (the engine's own declarations sit in a
// namespace here, which makes their pointer types different ones).
using SetConfigurationFn = int32_t (*)(uint32_t world, const HalftoneConfig* config, void* context);
using SetHTCBFn = int32_t (*)(uint32_t world, const HalftoneCallbacks* callbacks, int32_t value);

// Entries are bound as FARPROC and called through the engine's own types.
template <class Fn>
Fn As(FARPROC entry) {
  // The step through void (*)() changes only the pointer's type. The call is right only if Fn
  // matches the entry's real signature, which nothing here can check.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(entry));
}

// Movable storage on Win32s and Windows NT.
bool MovableStorage(TQZOS os) { return os == TQZOSWin32s || os == TQZOSWinNT; }

}  // namespace

const EngineLibrary& EngineLibraryFor(TQZOS os) {
  switch (os) {
    case TQZOSWin32s:
      return kLibraries[0];
    case TQZOSWinNT:
      return kLibraries[1];
    default:
      return kLibraries[2];
  }
}

void* HalftoneEngine::operator new(size_t size) {
  const bool movable = MovableStorage(QZGetOSVersion());
  // A movable block has only a handle until GlobalLock gives it an address, and it must stay
  // locked for as long as the object lives there. For a fixed block GlobalLock returns the block's
  // own address.
  HGLOBAL mem = GlobalAlloc(movable ? GMEM_MOVEABLE : GMEM_FIXED, size);
  void* p = mem ? GlobalLock(mem) : nullptr;
  if (p == nullptr) {
    // The block exists but could not be locked, so it is freed before the throw.
    if (mem) GlobalFree(mem);
    throw std::bad_alloc();
  }
  return p;
}

void HalftoneEngine::operator delete(void* p) {
  if (p == nullptr) return;
  // Callers hold only the locked address, so the handle that GlobalFree needs is looked up from
  // it.
  HGLOBAL mem = GlobalHandle(p);
  if (mem == nullptr) return;
  while (GlobalUnlock(mem)) {
  }
  GlobalFree(mem);
}

HalftoneEngine::HalftoneEngine() : os_(QZGetOSVersion()) { Construct(EngineLibraryFor(os_)); }

// The table and the OS code come in separately: the table names the DLL and its entries, while os_
// decides whether a toolkit world is made.
HalftoneEngine::HalftoneEngine(const EngineLibrary& library, TQZOS os) : os_(os) { Construct(library); }

void HalftoneEngine::Construct(const EngineLibrary& library) {
  state_ = EngineState::NotLoaded;
  const bool toolkit = os_ == TQZOSWin95;
  ULONG module = 0;
  if (CSLoadLibrary(library.fileName, &module) < 0) {
    state_ = EngineState::Failed;
    return;
  }
  // htengine3 is the library of every OS code but 0 and 2.
  (os_ == TQZOSWin32s || os_ == TQZOSWinNT ? library_ : toolkitLibrary_) = module;
  state_ = EngineState::Usable;
  for (int i = 0; i < kEngineEntries + kEngineToolkitEntries; ++i) {
    const char* name = i < kEngineEntries ? library.names[i] : library.toolkitNames[i - kEngineEntries];
    if (name == nullptr) break;
    // One missing entry fails the whole engine, because the forwarding methods do not test single
    // pointers. The module is already stored in its member, so the destructor still frees it.
    if (CSGetProcAddress(module, name, &entries_[i]) < 0 || entries_[i] == nullptr) {
      state_ = EngineState::Failed;
      return;
    }
  }
  // Catches a Win95 engine built with a table that has no toolkit names, where the loop ended
  // early without an error.
  if (toolkit && entries_[kTKInitWorld] == nullptr) {
    state_ = EngineState::Failed;
    return;
  }
  // The main world comes first because the toolkit world is created from world_.
  if (As<hte::HTInitWorldFn>(entries_[kInitWorld])(&worldSlot_, &world_, 0) < 0) {
    state_ = EngineState::Failed;
  } else if (toolkit &&
             As<hte::TKInitWorldFn>(entries_[kTKInitWorld])(&toolkitSlot_, &toolkit_, world_, 0) < 0) {
    state_ = EngineState::Failed;
  }
  FillHalftoneCallbacks(&callbacks_);
  if (!Usable()) return;  // a world that failed stays failed
  // A failed registration leaves the engine usable.
  if (!toolkit || As<SetHTCBFn>(entries_[kTKSetHTCB])(toolkit_, &callbacks_, 0) >= 0)
    As<SetHTCBFn>(entries_[kSetHTCB])(world_, &callbacks_, 0);
}

HalftoneEngine::~HalftoneEngine() {
  if (Usable()) {
    As<hte::HTDeinitWorldFn>(entries_[kDeinitWorld])(&worldSlot_, 0);
    if (os_ == TQZOSWin95) As<hte::TKDeinitWorldFn>(entries_[kTKDeinitWorld])(&toolkitSlot_, 0);
  }
  // Runs for a Failed engine too, since the module may have been loaded before a later step
  // failed.
  if (library_) CSFreeLibrary(library_);
  if (toolkitLibrary_) CSFreeLibrary(toolkitLibrary_);
  state_ = EngineState::NotLoaded;
}

LONG HalftoneEngine::StartJob(void* renderer) {
  return Usable() ? As<hte::HTStartJobFn>(entries_[kStartJob])(world_, renderer) : kEngineNotLoaded;
}

LONG HalftoneEngine::EndJob(void* renderer) {
  return Usable() ? As<hte::HTEndJobFn>(entries_[kEndJob])(world_, renderer) : kEngineNotLoaded;
}

LONG HalftoneEngine::StartPage(void* renderer) {
  return Usable() ? As<hte::HTStartPageFn>(entries_[kStartPage])(world_, renderer) : kEngineNotLoaded;
}

LONG HalftoneEngine::EndPage(void* renderer) {
  return Usable() ? As<hte::HTEndPageFn>(entries_[kEndPage])(world_, renderer) : kEngineNotLoaded;
}

LONG HalftoneEngine::SetConfiguration(const HalftoneConfig* config, void* renderer) {
  if (!Usable()) return kEngineNotLoaded;
  return As<SetConfigurationFn>(entries_[kSetConfiguration])(world_, config, renderer);
}

LONG HalftoneEngine::HalfToneBand(int rows, void* renderer) {
  if (!Usable()) return kEngineNotLoaded;
  return As<hte::HTHalfToneBandFn>(entries_[kHalfToneBand])(world_, rows, renderer);
}

LONG HalftoneEngine::SkipWhiteSpace(int rows, void* renderer) {
  if (!Usable()) return kEngineNotLoaded;
  return As<hte::HTSkipWhiteSpaceFn>(entries_[kSkipWhiteSpace])(world_, rows, renderer);
}

LONG HalftoneEngine::FlushRasters(LONG value) {
  return Usable() ? As<hte::HTFlushRastersFn>(entries_[kFlushRasters])(world_, value)
                  : kEngineNotLoaded;
}

LONG HalftoneEngine::SaveState(LONG value) {
  return Usable() ? As<hte::HTSaveStateFn>(entries_[kSaveState])(world_, value) : kEngineNotLoaded;
}

LONG HalftoneEngine::RestoreState(LONG value) {
  return Usable() ? As<hte::HTRestoreStateFn>(entries_[kRestoreState])(world_, value)
                  : kEngineNotLoaded;
}

LONG HalftoneEngine::MemoryReq(LONG a, LONG b, LONG c) {
  // No world is passed to this entry, but the engine still has to be usable so that the pointer is
  // bound.
  return Usable() ? As<hte::HTMemoryReqFn>(entries_[kMemoryReq])(a, b, c) : kEngineNotLoaded;
}

LONG HalftoneEngine::SetCallbacks(const HalftoneCallbacks* callbacks, LONG value) {
  // A null table gives the same code as an unusable engine, so a caller cannot tell the two apart
  // by the result.
  if (!Usable() || callbacks == nullptr) return kEngineNotLoaded;
  if (os_ == TQZOSWin95) {
    // The toolkit world is asked first, and if it refuses, the main world keeps the callbacks it
    // had.
    const LONG r = As<SetHTCBFn>(entries_[kTKSetHTCB])(toolkit_, callbacks, value);
    if (r < 0) return r;
  }
  return As<SetHTCBFn>(entries_[kSetHTCB])(world_, callbacks, value);
}
