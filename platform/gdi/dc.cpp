// Printer device contexts and their fonts.
#include <nt/gdi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <nt/driverui.h>
#include <nt/spooler.h>
#include <plat/handles.h>
#include <plat/printer_dc.h>
#include <plat/text.h>

#include <faces/faces.h>

#include "objects.h"

namespace {

// Makes, resets, deletes and queries printer device contexts, each holding its printer open and
// keeping the device mode settled last. CreateDCW enters the object in a handle table and then, as
// ResetDCW does later, runs a pair of driver events through DocumentEvents to fill that record.
// PrinterDevMode hands out a copy of it, and DeleteDC drops the table entry. EnumFontsW needs a
// live printer DC but takes its list from the scalable faces, not from the printer.
struct DeviceContextObject {
  std::u16string printer;
  HANDLE handle = nullptr;       // the printer, open for the DC's life
  std::vector<uint8_t> devmode;  // the record the document events gave
  ~DeviceContextObject() {
    if (handle) ClosePrinter(handle);
  }
};

// Allocated once and never deleted, so the table stays usable while other statics are destroyed at
// exit.
plat::HandleTable<DeviceContextObject>& Table() {
  static auto* table = new plat::HandleTable<DeviceContextObject>(0x03000004, 4, 0x03FFFFFC);
  return *table;
}

// A record's bytes: its public and private part.
std::vector<uint8_t> Bytes(const DEVMODEW* dm) {
  if (!dm) return {};
  const uint8_t* p = reinterpret_cast<const uint8_t*>(dm);
  // Both sizes come from the record itself, so the caller's buffer must hold that many bytes: a
  // dmSize of 220 with 100 extra copies 320.
  return std::vector<uint8_t>(p, p + dm->dmSize + dm->dmDriverExtra);
}

// One pre-event and its post-event: the driver's record (or the
// application's, when the driver hands out none) becomes the DC's.
bool DocumentEvents(DeviceContextObject& dc, HDC value, int pre, ULONG inSize, PVOID in,
                    const DEVMODEW* application) {
  DEVMODEW* merged = nullptr;  // cleared before each pre-event
  // A failure returns before devmode is touched, so a refused reset keeps the earlier record, and
  // no post-event follows.
  if (DocumentEvent(dc.handle, value, pre, inSize, in, sizeof merged, &merged) == DOCUMENTEVENT_FAILURE) return false;
  dc.devmode = merged ? Bytes(merged) : Bytes(application);
  // The post-event's code is one above its pre-event's. The bytes are copied before this call
  // because the driver may free its record here.
  DocumentEvent(dc.handle, value, pre + 1, sizeof merged, &merged, 0, nullptr);
  return true;
}

// Opens the printer and closes it at once; the name is copied because OpenPrinterW takes a
// writable string.
bool PrinterKnown(LPCWSTR name) {
  HANDLE printer = nullptr;
  std::u16string copy(plat::WideView(name));
  if (!OpenPrinterW(copy.data(), &printer, nullptr)) return false;
  ClosePrinter(printer);
  return true;
}

void Describe(const faces::Style& style, LOGFONTW* font, TEXTMETRICW* metrics) {
  *font = {};
  *metrics = {};
  // One place stays free for the terminating zero left by the clearing above, so a 40-character
  // family keeps 31.
  size_t n = std::min<size_t>(style.family.size(), LF_FACESIZE - 1);
  std::copy_n(style.family.data(), n, font->lfFaceName);
  font->lfWeight = style.weight;
  font->lfItalic = style.italic ? 1 : 0;
  font->lfCharSet = DEFAULT_CHARSET;
  font->lfPitchAndFamily = style.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
  metrics->tmWeight = style.weight;
  metrics->tmItalic = font->lfItalic;
  metrics->tmCharSet = DEFAULT_CHARSET;
  metrics->tmFirstChar = u' ';
  metrics->tmLastChar = 0xFFFD;
  metrics->tmDefaultChar = u'?';
  metrics->tmBreakChar = u' ';
  metrics->tmDigitizedAspectX = 96;
  metrics->tmDigitizedAspectY = 96;
}

// A face as a LOGFONT holds it: at most 31 characters.
std::u16string_view FaceOf(const std::u16string& family) {
  return std::u16string_view(family).substr(0, LF_FACESIZE - 1);
}

}  // namespace

HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW* devmode) {
  if (!driver || !plat::EqualNoCase(plat::WideView(driver), u"WINSPOOL") || !device) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!PrinterKnown(device)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  auto dc = std::make_shared<DeviceContextObject>();
  dc->printer = std::u16string(plat::WideView(device));
  // This second open lasts: from here the object's destructor closes the printer, on the failure
  // paths too.
  if (!OpenPrinterW(dc->printer.data(), &dc->handle, nullptr)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  // Taken before the move below empties dc; it stays valid because the table then holds the
  // object.
  DeviceContextObject& object = *dc;
  // The object is entered before the driver is asked because the events carry the finished HDC
  // value.
  uint32_t value = Table().Add(std::move(dc));
  if (!value) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HDC handle = static_cast<HDC>(UlongToHandle(value));
  std::u16string driverName(plat::WideView(driver));
  DOCEVENT_CREATEDCPRE create{driverName.data(), object.printer.data(), const_cast<DEVMODEW*>(devmode), FALSE};
  if (!DocumentEvents(object, handle, DOCUMENTEVENT_CREATEDCPRE, sizeof create, &create, devmode)) {
    Table().Remove(value);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return handle;
}

HDC WINAPI ResetDCW(HDC dc, const DEVMODEW* devmode) {
  auto object = Table().Get(HandleToUlong(dc));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DEVMODEW* given = const_cast<DEVMODEW*>(devmode);
  // A null devmode is passed on as null; if the driver supplies no record either, the DC's record
  // becomes empty.
  if (!DocumentEvents(*object, dc, DOCUMENTEVENT_RESETDCPRE, sizeof given, &given, devmode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return dc;
}

BOOL WINAPI DeleteDC(HDC dc) {
  // Printer DCs are looked for first; only a handle unknown here goes on to RemoveDc.
  if (!Table().Remove(HandleToUlong(dc)) && !plat::gdi::RemoveDc(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int WINAPI EnumFontsW(HDC dc, LPCWSTR faceName, FONTENUMPROCW proc, LPARAM data) {
  if (!proc || !Table().Get(HandleToUlong(dc))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::u16string_view wanted = plat::WideView(faceName);
  // Stays 1 when no face matches, so a 0 from the callback can be told from an empty list.
  int answer = 1;
  std::u16string_view last;
  bool any = false;
  LOGFONTW font;
  TEXTMETRICW metrics;
  for (const auto& style : faces::ScalableFonts()) {
    std::u16string_view face = FaceOf(style.family);
    if (faceName) {
      if (!plat::EqualNoCase(face, wanted)) continue;
    } else if (any && plat::EqualNoCase(face, last)) {
      // Without a name, one style stands for each run of equal faces, so a family's styles must be
      // adjacent in the list. Regular and bold of one family give one call here, but two when that
      // family is named.
      continue;
    }
    any = true;
    last = face;
    Describe(style, &font, &metrics);
    answer = proc(&font, &metrics, TRUETYPE_FONTTYPE, data);
    if (!answer) break;
  }
  return answer;
}

namespace plat::gdi {

// Returns true with an empty vector for a DC that has no record; out is left alone when the handle
// is no printer DC.
bool PrinterDevMode(HDC dc, std::vector<uint8_t>* out) {
  auto object = Table().Get(HandleToUlong(dc));
  if (!object) return false;
  *out = object->devmode;
  return true;
}

}  // namespace plat::gdi
