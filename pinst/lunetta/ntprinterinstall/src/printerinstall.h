// Printer drivers and printers: routines that an ExecuteAction's DLL step
// calls by name. They wrap the spooler's functions of the same names and
// take their arguments from symbols; they answer nonzero for success.
#pragma once

// The level-3 driver record from PortMonitorName, DriverName, Environment,
// DriverVersion, DriverDependentFiles, KernelModeDLL, DataDLL, ConfigDLL
// and SpoolDataType.
int AddPrinterDriverW();
// A driver that is not installed succeeds.
int DeletePrinterDriverW();
// The level-2 printer record from PrinterFriendlyName, Port, DriverName,
// PrintProcessor, PrinterAttributes and SpoolDataType. A printer of that
// name with the same driver is left as it is; one with another driver is
// refused, so this install never adopts a printer it did not make.
int AddPrinterW();
// A printer that does not exist succeeds.
int DeletePrinter();
