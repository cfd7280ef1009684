// The identity of one printer on one port as every component sees it: its
// name, port, model name, capability database file, settings-store name and
// stored DEVMODE. Values come from the spooler (printer information and the
// printer data the driver's user interface writes at initialisation) and,
// where the spooler has none, from the settings store.
#pragma once

#include <cstdint>
#include <memory>

#include <nt/base.h>

class CSMemBlock;
class CISStringList;

enum PerPrinterErr : int32_t {
  PerPrinterOK = 0,
  PerPrinterFailed = -740,      // no memory, empty or over-long name, invalid source, refused key, failed query
  PerPrinterBadPointer = -741,  // also a broken invariant
  PerPrinterNoData = -742,      // the printer data value is missing
  PerPrinterBadKey = -743,
  PerPrinterCut = -744,         // buffer too small (value cut), or the install time is missing
  PerPrinterNoPrinter = -745,   // the spooler could not open the printer
};

enum PerPrinterWellKnown : int32_t {
  PerPrinterName = 0,
  PerPrinterPort = 1,
  PerPrinterModelName = 2,
  PerPrinterDevMode = 3,        // the 1312-byte driver DEVMODE
  PerPrinterQZCFileName = 4,    // the capability database file
  PerPrinterStoreName = 5,      // the name in the settings store
};

class PerPrinter {
 public:
  // Both must be readable; an empty one is completed from the spooler.
  PerPrinter(PerPrinterErr* error, const WCHAR* port, const WCHAR* printerName);
  // Names from the open printer; the handle stays the caller's and must stay
  // open for the object's life.
  PerPrinter(PerPrinterErr* error, LONG& printerHandle);
  // Re-initialise from the other's name, port and handle, keeping its store
  // name; a source that is not valid leaves an invalid object.
  PerPrinter(const PerPrinter& other);
  PerPrinter& operator=(const PerPrinter& other);
  ~PerPrinter();

  // Keys 0, 1 and 5: the text cut to count characters (buffer of count + 1).
  // Keys 2 and 4: within count characters including the terminator.
  PerPrinterErr GetStr(PerPrinterWellKnown key, WCHAR* buffer, unsigned short count);
  // Key 1 only, once: the port, one trailing ':' removed.
  PerPrinterErr SetStr(PerPrinterWellKnown key, const WCHAR* text);
  // Key 3: the stored DEVMODE when valid, else the default; *length 1312.
  PerPrinterErr GetBytes(PerPrinterWellKnown key, void* buffer, unsigned short size, unsigned short* length);
  // Key 3: records the printer's name and port in its PRNSHARE.INI section;
  // the DEVMODE bytes are not stored.
  PerPrinterErr SetBytes(PerPrinterWellKnown key, const void* data, unsigned short size);
  // The invariant, and (asked through a copy) well-formed printer and store
  // names and a DEVMODE read with result 0.
  int IsInvariant() const;

  static constexpr uint32_t kMarker = 34;
  static constexpr unsigned kMaxName = 256;
  static constexpr unsigned kMaxPort = 127;

 private:
  PerPrinterErr Initialise(const WCHAR* port, const WCHAR* printerName, LONG handle, bool portAsStored);
  PerPrinterErr CopyFrom(const PerPrinter& other);
  void Clear();
  bool m_IsInvariant() const;
  PerPrinterErr LoadPort();
  PerPrinterErr LoadStoreName();
  HANDLE Handle() const { return LongToHandle(handle_); }

  std::unique_ptr<WCHAR[]> name_;
  uint16_t nameLength_;
  std::unique_ptr<CSMemBlock> portBlock_;
  WCHAR* port_;
  uint16_t portLength_;
  std::unique_ptr<CSMemBlock> storeBlock_;
  WCHAR* storeName_;
  uint16_t storeLength_;
  LONG handle_;
  uint32_t marker_;
};

// Printer handles below: an open spooler handle the caller owns, or null to
// open the printer by name for the query. Buffer sizes are in characters
// with the terminator unless stated.

// Readable, not empty, no blank at either end, every character 32 to 126.
int IsWellFormed(const WCHAR* text);
// Fills an empty block with a copy of text (locked for the block's life)
// and points *pointer at it.
PerPrinterErr LockAndLoad(CSMemBlock* block, WCHAR** pointer, uint16_t* length, const WCHAR* text);
// Opened for reading (server read access for "\\..."); null on failure.
HANDLE GetOpenPrinter(const WCHAR* printerName);
int IsPrintServer(const WCHAR* printerName);
// Fills an empty port (128 characters) and an empty name (257) from the
// printer's information.
void ConvertToEquivalent(WCHAR* port, WCHAR* printerName, HANDLE printer);
// Key 1: the port list into 256 characters; key 3: the valid stored DEVMODE
// or the default one (1312 bytes).
PerPrinterErr GetPrinterDriverData(PerPrinterWellKnown key, const WCHAR* printerName, HANDLE printer, void* buffer);
PerPrinterErr GetPortName(const WCHAR* printerName, HANDLE printer, WCHAR* buffer, unsigned short size);
// size in bytes; the default DEVMODE whenever the spooler has no valid one.
PerPrinterErr GetDevMode(const WCHAR* port, const WCHAR* printerName, HANDLE printer, void* buffer,
                         unsigned short size, unsigned short* length);
PerPrinterErr SaveDevMode(const WCHAR* port, const WCHAR* printerName, HANDLE printer, const void* data,
                          unsigned short size);
// "Printer Model Name", else the store's "1Printer Model Name" of the
// printer's section, else the printer name (with the first error).
PerPrinterErr GetRealName(const WCHAR* printerName, HANDLE printer, WCHAR* buffer, unsigned short count);
// "Install Time".
PerPrinterErr GetMangleName(const WCHAR* printerName, HANDLE printer, WCHAR* buffer, unsigned short count);
// Server part ("\\HOST\"), model name, install time.
PerPrinterErr GetCISPrinterName(const WCHAR* printerName, HANDLE printer, WCHAR* buffer, unsigned short size);
// The store name with every '\' turned into ','.
PerPrinterErr CreateCompositeMangledName(WCHAR* buffer, unsigned short size, const WCHAR* printerName,
                                         HANDLE printer);
// "QZCFileName", else the store's "1QZCFileName" of the model's section.
PerPrinterErr GetQZCFileName(const WCHAR* port, const WCHAR* printerName, HANDLE printer, WCHAR* buffer,
                             unsigned short size);
// Adds every local or connected printer whose model name is modelName.
PerPrinterErr GetFriendlyNamesList(const WCHAR* modelName, CISStringList* list);
PerPrinterErr EnumerateFriendlyNames(const WCHAR* modelName, CISStringList* list);
// The model name of a printer; size in bytes.
PerPrinterErr ConvertFriendlyToReal(const WCHAR* printerName, WCHAR* buffer, unsigned short sizeInBytes);
// The name cut to 31 characters in the zeroed buffer, replaced by the model
// name on NT 4 (or 3.95 and later): then 0, else the major version (the
// minor one for major version 3).
unsigned char HandleNameTypes(const WCHAR* printerName, WCHAR* buffer, int sizeInBytes);
// Copies section into buffer (size characters) when both are usable.
void CreateCompositeSection(const WCHAR* unused, const WCHAR* section, WCHAR* buffer, unsigned short size);
