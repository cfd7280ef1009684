// Result codes of the virtual printer core, by name. The values are the
// ones the driver, the plug-ins and the error messages know; they never
// change. (The capability reader keeps its own in cap_database.h, vpcaps.h
// and papergeom.h, where they type their answers.)
#pragma once

#include <nt/base.h>

// Any part of the core.
inline constexpr LONG kVPNoMemory = -3;
inline constexpr LONG kVPBadArgument = -4;  // a null record, handle or out word

// Device contexts.
inline constexpr LONG kDCNoKind = -400;
inline constexpr LONG kDCNoSecondFlag = -401;
inline constexpr LONG kDCDestroyNoFlag = -402;

// Documents.
inline constexpr LONG kDocBadPresentation = -302;
inline constexpr LONG kDocBadFlags = -303;
inline constexpr LONG kDocNoCopies = -14;

// Virtual printers and their jobs.
inline constexpr LONG kVPJobAlreadyOpen = -900;
inline constexpr LONG kVPNoJob = -901;
inline constexpr LONG kVPWrongToken = -902;
inline constexpr LONG kVPNoEncapsulator = -906;
inline constexpr LONG kVPBadEncapsulatorType = -1207;
inline constexpr LONG kVPNoEntryPoint = -1220;

// The virtual-printer table.
inline constexpr LONG kVPNotFound = -903;
inline constexpr LONG kVPTableFull = -904;

// Lists.
inline constexpr LONG kListNullReference = -2000;
inline constexpr LONG kListNotFound = -2001;

// Data paths.
inline constexpr LONG kPathDeviceNotOpen = -1100;
inline constexpr LONG kPathBadPort = -1101;
inline constexpr LONG kPathDeviceAlreadyOpen = -1104;
inline constexpr LONG kPathSpoolerUnavailable = -1105;
inline constexpr LONG kPathCode1106 = -1106;
inline constexpr LONG kPathSpoolerWriteFailed = -1107;
inline constexpr LONG kPathCloseWithoutOpen = -1108;
inline constexpr LONG kPathNotSupported = -1115;
inline constexpr LONG kPathCancelled = -6;
inline constexpr LONG kPathNoMemory = -3;

// The encapsulator base.
inline constexpr LONG kEncapsulatorBadOption = -1210;

// The renderer.
inline constexpr LONG kEngineNotLoaded = -1400;

// Memory of the raster wrappers, and cancellation.
inline constexpr LONG kQZOutOfMemory = -1450;
inline constexpr LONG kQZMemoryFailed = -1415;
// What every caller of PqxYield takes for cancellation by the user.
inline constexpr int kPqxCancelled = -6;

// The raster filter.
inline constexpr LONG KF_BAD_TYPE = -1410;

// Direct raster rows.
inline constexpr LONG kDirectBadDepth = -1500;

// Page scans.
inline constexpr LONG PSI_NULL_ARGUMENT = -4;
inline constexpr LONG PSI_NO_MAPS = -1700;

// The halftoned path: a plane layout the renderer has no room for.
inline constexpr LONG kHalftoneLayoutTooLarge = -1401;

// The settings store.
inline constexpr LONG kSettingsNotFound = -700;
inline constexpr LONG kSettingsCut = -701;  // a value longer than the room for it, or another store failure
inline constexpr LONG kSettingsSectionDeleted = -702;

// A path failure that raises no path event.
inline constexpr LONG kPathNoEvent = -1103;

// Printer management: the binder and its object handlers.
inline constexpr LONG kPMLNoHandler = -1800;        // a trap for a row without handler
inline constexpr LONG kPMLNoBinderIndex = -1801;    // no binder index, or a trap of another binder
inline constexpr LONG kPMLClientFailed = -1802;     // the client refused the call or its arguments
inline constexpr LONG kPMLBufferTooSmall = -1803;
inline constexpr LONG kPMLNoPrinter = -1804;        // no channel, time-out, bad reply or lost link
inline constexpr LONG kPMLNoObject = -1805;         // the printer (or the table) has no such object
inline constexpr LONG kPMLPrinterBusy = -1806;      // the printer answered "busy, ask again"
inline constexpr LONG kPMLControlRefused = -2100;   // a control write answered busy
