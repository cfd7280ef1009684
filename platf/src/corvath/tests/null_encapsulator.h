// An encapsulator whose every pure slot answers 0 and writes nothing, for
// the tests and the test plug-in to derive from.
#pragma once

#include "encapsulator.h"

// A derived class overrides just the slots it wants to watch and inherits the rest. Members that
// are not pure in the base keep the base's behaviour. The override keyword turns a changed base
// signature into a compile error here, and a new pure slot in the base makes this class abstract
// until it is added below.
class NullEncapsulator : public VPDataEncapsulator {
 public:
  using VPDataEncapsulator::VPDataEncapsulator;
  LONG BeginJob(DeviceContext*, USHORT, WCHAR*, WCHAR*, long, WCHAR*, long) override { return 0; }
  LONG EndJob(int) override { return 0; }
  LONG SendJobHeader() override { return 0; }
  LONG SkipVertical(int, long) override { return 0; }
  LONG SetupPage(USHORT, USHORT, ULONG) override { return 0; }
  LONG EndPage() override { return 0; }
  LONG TopOfPage() override { return 0; }
  LONG SetGraphicsMode(GraphicsModeRecord*, int) override { return 0; }
  LONG BeginRasterRow(int, int, int*, ULONG) override { return 0; }
  LONG SendPlaneRow(BYTE*, ULONG, ULONG, int) override { return 0; }
  LONG WriteData(const void*, long) override { return 0; }
  LONG SendText(const TEXTLISTELM*) override { return 0; }
  LONG RegisterEventMessage(EVENT_TYPE, void*, USHORT) override { return 0; }
  LONG UnregisterEventMessage(EVENT_TYPE, void*) override { return 0; }
  // The int behind the pointer keeps its old value, so a caller must set it before the call.
  LONG QueryPenAlign(WCHAR*, int*) override { return 0; }
  LONG PreInitializePens(WCHAR*) override { return 0; }
  LONG WriteRaw(const void*, long) override { return 0; }
  // Answers 0 without filling the buffer, so the result says nothing about its contents.
  LONG FindState(_devstate*, void*, USHORT) override { return 0; }
  LONG ControlPrinter(ULONG, long, WCHAR*) override { return 0; }
  LONG SetEventClientHwnd(void*) override { return 0; }
  LONG BeginPage(PUBLICPAGEDATA*, USHORT, DeviceContext*) override { return 0; }
  LONG FinishPage() override { return 0; }
  LONG SetRasterFlag(int) override { return 0; }
  LONG SuppressEvents() override { return 0; }
  LONG EnableEvents() override { return 0; }
  LONG StatusLevel() override { return 0; }
  LONG SendCannedJob(WCHAR*, WCHAR*) override { return 0; }
};
