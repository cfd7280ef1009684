// The scanner tools that requests 53 to 55 start from the scanner
// software's folder.
#pragma once

#include <nt/base.h>

namespace statmon {

inline constexpr char16_t kScannerKey[] =
    u"SOFTWARE\\Norvale\\QZ Orlenta Pro Mirrak Series\\QZ Scanfolio\\5.0\\Preferences";
inline constexpr char16_t kScannerDirectoryValue[] = u"Install Directory";

// The program of a scanner request; null for other codes.
const char16_t* ScannerToolOf(UINT requestCode);

// Starts the program from the folder the scanner software was installed
// in, and tells the user when the folder is unknown or the start fails.
// The request is done once the folder was found.
void StartScannerTool(const char16_t* programFile);

}  // namespace statmon
