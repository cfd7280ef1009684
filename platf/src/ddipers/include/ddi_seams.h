// What the packet layer hands on to the job start, the band loop and the
// error reporter. The default set reports through the debugger output and
// answers yes; the job start, page and band code install theirs here.
#pragma once

#include <cstdint>

#include <nt/base.h>

#include "ddi_context.h"

namespace ddi {

class DdiSeams {
 public:
  virtual ~DdiSeams() = default;
  // The error report of a job (code, port name): PqxHandleError.
  virtual void ReportError(LONG code, const WCHAR* port);
  // The job start behind the StartDoc packet: the DEVMODE (1312 bytes) and
  // the reset flag; 1 yes, 0 no.
  virtual int JobStart(DeviceContext* dc, const uint8_t* devmode, uint32_t reset);
  // The StartPage packet.
  virtual int StartPage(DeviceContext* dc);
  // ControlNEXTBAND: 1 is yes.
  virtual uint16_t NextBand(DeviceContext* dc, char* position, char* bandRect);
  // Whether the printer offers a font of this face name (32 characters).
  virtual int HasFontFace(DeviceContext* dc, const WCHAR* faceName);
  // Disable: ends the job when the spooler closes it.
  virtual void Disable(DeviceContext* dc);
  // Puts the printer's bidirectional switch back.
  virtual void RestoreBidiValue(DeviceContext* dc, uint16_t savedWord);
};

// The seams and device layer that the next DrvSplStartDoc gives its job;
// null restores the defaults. Not for use while jobs are running.
void DdiInstallSeams(DdiSeams* seams, Device16* device);
DdiSeams* DdiCurrentSeams();
Device16* DdiCurrentDevice();

}  // namespace ddi
