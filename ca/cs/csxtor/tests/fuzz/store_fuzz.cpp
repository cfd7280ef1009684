// Hand-written settings files read through the store: whatever the text,
// every read ends with a result code and in-bounds output.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <crossinstancestore.h>
#include <plat/root.h>
#include <plat/testing.h>

// Turns the fuzz input into statmon.INI and runs the store's reads over whatever that file yields.
// The Common section's listing supplies the names, and each one goes through the byte, string,
// size and DWord reads. The move comes last because it can take away the section the others read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plat::testing::TempRoot root;
  {
    std::ofstream f(plat::root::Path() + "/drive_c/WINNT/statmon.INI", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  CISErr e;
  CrossInstanceStore store(&e, u"Common", CISTypeStatmon, u"");
  WCHAR names[2048];
  if (store.RetrieveSection(names, 2048) != CISErrOK) return 0;
  unsigned short count = 0;
  store.NumSectionEntries(names, 2048, &count);
  for (const WCHAR* name = names; *name; name += std::char_traits<char16_t>::length(name) + 1) {
    uint8_t bytes[8];
    unsigned short length = 0;
    store.RetrieveGenericBytes(name, bytes, sizeof bytes, &length, nullptr);
    // The reported length must fit the 8-byte buffer; the trap turns a breach into a crash.
    if (length > sizeof bytes) __builtin_trap();
    WCHAR text[16];
    store.RetrieveStr(name, text, 16);
    store.RetrieveSizeBytes(name);
    store.RetrieveDWord(name);
  }
  store.QuerySection();
  store.MoveSection(u"Common", u"Moved", u"");
  return 0;
}
