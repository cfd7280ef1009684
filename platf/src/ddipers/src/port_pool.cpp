// The port list of a pooled printer and the bidirectional switch.
#include <crossinstancestore.h>
#include <perprinter.h>

#include "ddi_jobstart.h"

namespace {

constexpr unsigned kListChars = 256;

// A list cut to fit the buffer still counts as read. The list is made empty first, so it is a
// valid string even without a printer.
bool ReadList(PerPrinter* printer, WCHAR (&list)[kListChars]) {
  list[0] = 0;
  if (!printer) return false;
  const PerPrinterErr e = printer->GetStr(PerPrinterPort, list, kListChars - 1);
  return e == PerPrinterOK || e == PerPrinterCut;
}

bool HasComma(const WCHAR* s) {
  for (; s && *s; ++s)
    if (*s == u',') return true;
  return false;
}

// Copies the item that starts at `at` (up to "," or the end).
void CopyItem(const WCHAR* at, WCHAR* out) {
  // Stops after 255 characters to leave room for the terminator, so out must hold kListChars
  // characters.
  unsigned n = 0;
  for (; at[n] && at[n] != u',' && n + 1 < kListChars; ++n) out[n] = at[n];
  out[n] = 0;
}

// Case matters. A shorter item fails at its comma or terminator, so the loop does not read beyond
// the item.
bool ItemIs(const WCHAR* at, const WCHAR* name) {
  unsigned n = 0;
  for (; name[n]; ++n)
    if (at[n] != name[n]) return false;
  return at[n] == 0 || at[n] == u',';
}

// err is declared before store because members are initialised in that order and the store's
// constructor receives its address.
struct BidiStore {
  CISErr err = CISErrOK;
  CrossInstanceStore store{&err, u"Common", 0, CISTypeStatmon, u""};
  bool ok() const { return err == CISErrOK; }
};

}  // namespace

int IsPortListPooled(const WCHAR* list) { return HasComma(list) ? 1 : 0; }

// Returns 0 for a list without a comma and leaves out untouched.
int FirstPortOf(const WCHAR* list, WCHAR* out) {
  if (!HasComma(list)) return 0;
  CopyItem(list, out);
  return 1;
}

// For "A,B", current "A" gives 1 and "B", current "B" gives 1 and an empty out, and "C" gives 0.
// With duplicate names the first match decides.
int NextPortOf(const WCHAR* list, const WCHAR* current, WCHAR* out) {
  out[0] = 0;
  if (!HasComma(list) || !current) return 0;
  // Item by item, so that "LPT1" never matches inside "LPT10".
  for (const WCHAR* at = list;;) {
    if (ItemIs(at, current)) {
      while (*at && *at != u',') ++at;
      if (*at == u',') CopyItem(at + 1, out);
      return 1;
    }
    while (*at && *at != u',') ++at;
    if (!*at) return 0;
    ++at;
  }
}

int IsPrinterPooled(PerPrinter* printer) {
  WCHAR list[kListChars];
  return ReadList(printer, list) ? IsPortListPooled(list) : 0;
}

int FindFirstPort(PerPrinter* printer, WCHAR* out) {
  WCHAR list[kListChars];
  return ReadList(printer, list) ? FirstPortOf(list, out) : 0;
}

int FindNextPort(PerPrinter* printer, const WCHAR* current, WCHAR* out) {
  WCHAR list[kListChars];
  return ReadList(printer, list) ? NextPortOf(list, current, out) : 0;
}

// Returns 0 only when the write fails. If the store does not open, the result is 1 and *previous
// keeps what the caller put there.
int TurnBiDiOff(USHORT* previous) {
  BidiStore s;
  if (!s.ok()) return 1;
  *previous = s.store.RetrieveWord(u"Bidi");
  USHORT off = 0;
  return s.store.StoreWord(u"Bidi", off) == CISErrOK ? 1 : 0;
}

int RestoreBidiValue(USHORT previous) {
  BidiStore s;
  if (!s.ok()) return 1;
  // Another job may have switched it on again meanwhile: that value stays.
  if (s.store.RetrieveWord(u"Bidi") != 0 || previous == 0) return 1;
  return s.store.StoreWord(u"Bidi", previous) == CISErrOK ? 1 : 0;
}
