/*
 * Passes error reports, job start, page and band steps through a replaceable DdiSeams object whose
 * default methods forward to the real functions. DdiInstallSeams swaps the process-wide object and
 * device, and null for either brings back the default. Only pointers are kept, so what is
 * installed must outlive its use.
 */
#include <pqxerror.h>

#include "ddi_bandcontrol.h"
#include "ddi_device.h"
#include "ddi_jobstart.h"
#include "ddi_seams.h"
#include "ddi_text.h"

namespace ddi {
namespace {

DdiSeams g_defaultSeams;
DdiSeams* g_seams = &g_defaultSeams;
Device16* g_device = nullptr;

}  // namespace

void DdiSeams::ReportError(LONG code, const WCHAR* port) { PqxHandleError(code, port ? port : u"", -1); }

int DdiSeams::JobStart(DeviceContext* dc, const uint8_t* devmode, uint32_t reset) {
  return JobStartDoc(dc, devmode, reset);
}
int DdiSeams::StartPage(DeviceContext* dc) { return JobStartPage(dc); }
uint16_t DdiSeams::NextBand(DeviceContext* dc, char* position, char* bandRect) {
  return ControlNEXTBAND(dc, position, bandRect);
}
int DdiSeams::HasFontFace(DeviceContext* dc, const WCHAR* faceName) { return HasInstalledFontFace(dc, faceName); }
// The leading :: matters: a plain Disable(dc) would find this method and call itself without end.
void DdiSeams::Disable(DeviceContext* dc) { ::Disable(dc); }
void DdiSeams::RestoreBidiValue(DeviceContext*, uint16_t savedWord) { ::RestoreBidiValue(savedWord); }

void DdiInstallSeams(DdiSeams* seams, Device16* device) {
  g_seams = seams ? seams : &g_defaultSeams;
  g_device = device;
}

DdiSeams* DdiCurrentSeams() { return g_seams; }
Device16* DdiCurrentDevice() { return g_device ? g_device : DefaultDevice(); }

}  // namespace ddi

// A job's own seams win over the process-wide ones; dc may be null, and then no port name is
// passed.
void DdiReportError(DeviceContext* dc, LONG code) {
  ddi::DdiSeams* seams = dc && JobOf(dc) && JobOf(dc)->seams ? JobOf(dc)->seams : ddi::DdiCurrentSeams();
  seams->ReportError(code, dc ? dc->portName : nullptr);
}
