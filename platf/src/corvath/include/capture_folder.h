// Where raster-stage capture files may be written. Every capture file lies
// inside one folder of the machine's configuration: the [machine] key
// "CaptureDir" of the root's machine.ini (a Windows path), "C:\CAPTURE" when
// it is not set. A capture name keeps the name-prefix form of "IPP_Path"; a
// relative one counts from the capture folder, and no name may leave it.
#pragma once

#include <string>
#include <string_view>

#include "ippimage.h"
#include "vpcore_api.h"

// The capture folder, absolute and normalised.
VPCORE_API std::u16string CaptureFolder();

// The full Windows name of a capture file, or false when the name is
// invalid, names the folder itself, or resolves (".." or a link on the way)
// outside the capture folder.
VPCORE_API bool CaptureTarget(std::u16string_view name, std::u16string* full);

// Writes the image as the capture file `name`, replacing an older one
// atomically: the bytes go to a temporary file created exclusively in the
// target's folder, which is then renamed over the target (a link at the
// target is replaced, never followed). False when nothing was written.
VPCORE_API bool SaveCaptureFile(IppImage* image, std::u16string_view name);
