// The font query: the printer's face names are enumerated once per job, on
// the first query, and kept in the job block until the job closes.
#include <algorithm>
#include <cstring>

#include <nt/gdi.h>
#include <nt/memory.h>
#include <nt/strings.h>

#include "ddi_context.h"
#include "ddi_text.h"

namespace {

struct Filling {
  ENUM_FONTS_DATA_tag* list;
  uint32_t next;
};

int CALLBACK MyCountFaceNamesProc(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return 1;
}

int CALLBACK MyEnumFaceNamesProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
  auto* f = reinterpret_cast<Filling*>(data);
  if (f->next < f->list->count) {
    WCHAR* slot = f->list->names[f->next++];
    // The slot keeps its NUL: at most 31 characters of the name.
    lstrcpynW(slot, font->lfFaceName, kFaceNameChars);
  }
  return 1;
}

// A face name of at most 32 characters, NUL-terminated.
void Bounded(const WCHAR* name, WCHAR (&out)[kFaceNameChars + 1]) {
  std::memset(out, 0, sizeof out);
  for (int i = 0; name && i < kFaceNameChars && name[i]; ++i) out[i] = name[i];
}

}  // namespace

int GetAllFontFaceNames(HDC hdc, ENUM_FONTS_DATA_tag** out) {
  *out = nullptr;
  int count = 0;
  EnumFontsW(hdc, nullptr, MyCountFaceNamesProc, reinterpret_cast<LPARAM>(&count));
  if (count <= 0) return count;
  size_t bytes = size_t(count) * kFaceNameChars * sizeof(WCHAR) + sizeof(uint32_t);
  auto* list = static_cast<ENUM_FONTS_DATA_tag*>(GlobalAlloc(GPTR, bytes));
  if (!list) return 0;
  list->count = uint32_t(count);
  Filling filling{list, 0};
  EnumFontsW(hdc, nullptr, MyEnumFaceNamesProc, reinterpret_cast<LPARAM>(&filling));
  *out = list;
  return count;
}

void SaveInstalledFontFaceNames(DeviceContext* dc) {
  JOBBLOCK* jb = JobOf(dc);
  if (jb->faceNames) return;
  HDC hdc = CreateDCW(u"WINSPOOL", dc->printerName, nullptr, nullptr);
  if (!hdc) return;
  ENUM_FONTS_DATA_tag* list = nullptr;
  if (GetAllFontFaceNames(hdc, &list) > 0) {
    jb->faceNames = list;
  } else if (list) {
    GlobalFree(list);
  }
  DeleteDC(hdc);
}

int HasInstalledFontFace(DeviceContext* dc, const WCHAR* faceName) {
  if (!dc || !JobOf(dc)) return 0;
  SaveInstalledFontFaceNames(dc);
  const auto* list = static_cast<const ENUM_FONTS_DATA_tag*>(JobOf(dc)->faceNames);
  if (!list) return 0;
  WCHAR asked[kFaceNameChars + 1];
  Bounded(faceName, asked);
  WCHAR listed[kFaceNameChars + 1];
  for (uint32_t i = 0; i < list->count; ++i) {
    Bounded(list->names[i], listed);
    if (lstrcmpiW(listed, asked) == 0) return 1;
  }
  return 0;
}
