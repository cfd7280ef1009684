// The band engine binding and its callbacks.
#include "ddi_bandengine.h"

const char* const kBandEntryNames[kBandEntryCount] = {
    "RBOpenPage", "RBColorInfo", "RBClosePage", "RBStretchDIBits", "RBRealizeObject", "RBOutput",
    "RBNTTextOut", "RLClosePage", "RLRenderRPL", "RLOpenPage", "RLCompact"};

LONG LoadAndSetupRBPA(DeviceContext*) { return 0; }
void UnloadBandEngine(DeviceContext*) {}
int16_t EngRBOpenPage(DeviceContext*, void*, const PAGESTUFFtag*, uintptr_t) { return 0; }
int16_t EngRBClosePage(DeviceContext*, void*) { return 0; }
int16_t EngRBOutput(DeviceContext*, void*, int16_t, int16_t, const void*, const void*, const void*, const void*,
                    const void*, const void*, const int16_t*) {
  return 1;
}
int16_t EngRBStretchDIBits(DeviceContext*, void*, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
                           int16_t, int16_t, const void*, const void*, const void*, uint32_t, const void*,
                           const void*, const void*, uint32_t, int32_t, uintptr_t) {
  return 1;
}
int16_t EngRBNTTextOut(DeviceContext*, void*, uintptr_t, const void*, const uint32_t*, const char16_t*,
                       const void*) {
  return 1;
}
int16_t EngRBRealizeObject(DeviceContext*, void*, int16_t, const void*, void*) { return 0; }
int16_t EngRLOpenPage(DeviceContext*, void*, const PAGESTUFFtag*, uintptr_t, void*, uint32_t) { return 0; }
int16_t EngRLRenderRPL(DeviceContext*, void*, uint16_t, _tagQZBITMAP*, uint16_t) { return 1; }
int16_t EngRLClosePage(DeviceContext*, void*) { return 0; }
int16_t EngRLCompact(DeviceContext*, void*, uint32_t) { return 0; }

uintptr_t RBPAGlobalAlloc(void*, void*, uint16_t, uint32_t) { return 0; }
void* RBPAGlobalLock(void*, uintptr_t) { return nullptr; }
uint32_t RBPAGlobalFree(void*, uintptr_t, void*) { return 0; }
uintptr_t RBPAGlobalReAlloc(void*, void*, uintptr_t handle, uint32_t, uint32_t) { return handle; }
int32_t RBPAGlobalUnLock(void*, uintptr_t) { return 1; }
uint16_t RBPAWriteSpool(void*, void*, char*, uint16_t, uint32_t*) { return 1; }
void RBPAYieldCallback(void*) {}
uint32_t RBPARLCompactAll(void*, void*, uint32_t) { return 0; }

void* DdiGeneralAlloc(DeviceContext*, ULONG, LONG* result) {
  if (result) *result = -3;
  return nullptr;
}
LONG DdiGeneralFree(DeviceContext*, void*) { return 0; }
