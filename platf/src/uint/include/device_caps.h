// The device-capability questions applications ask through the spooler,
// answered from the printer's DEVMODE, its model's capability database and
// the message library's paper and bin names.
#pragma once

#include <cstdint>

#include <nt/base.h>
#include <nt/devmode.h>

#include "drvui_api.h"

// Characters per name slot of DC_PAPERNAMES and DC_BINNAMES.
inline constexpr int kPaperNameSize = 64;
inline constexpr int kBinNameSize = 24;
// Message-library string ids: every bin's name, and the generic paper name.
inline constexpr uint32_t kBinNameId = 570;
inline constexpr uint32_t kPaperNameGenericId = 0x600;
inline constexpr DWORD kDCNotAnswered = DWORD(-1);
inline constexpr DWORD kDCCopies = 50;

// The answer for the index, -1 for one it does not answer; output (when
// given) receives the index's list. The caller's DEVMODE is only read: a
// valid one is answered from, an invalid one stands for the default, none
// means the printer's stored one.
DRVUI_API DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD index, void* output,
                                      DEVMODEW* devmode);

// The message-library string id of a paper code's name.
uint32_t ConvertPaperID(int paperCode);
