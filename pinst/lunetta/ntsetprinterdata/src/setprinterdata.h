// Printer data and attributes from the running step's symbols, and the
// printer that carries this installation's key: routines that an
// ExecuteAction's DLL step calls by name, nonzero for success. The "group"
// is the symbol group of the step's action.
#pragma once

// One printer data value per group symbol, named like it, typed by the
// symbol's type (string, binary, multistring, number, hex).
int DoSetPrinterData();
// Each group symbol, a bool named after an attribute (PrinterDefault...),
// sets the attribute when its value is "true" and clears it otherwise.
int SetPrinterAttributes();
// "<name> InUse" = TRUE for each group symbol whose value some local
// printer holds as printer data of that name, else FALSE.
int FlagKeysInUse();
// PrinterFriendlyName = the first local printer whose data "Printer Key"
// equals the symbol "Printer Key", and "Printer Key InUse" = TRUE.
int GetCurrentPrinterFriendlyName();
