// Print-mode, rendering-resolution and quality-override queries.
#include <memory>
#include <new>

#include "cap_format.h"
#include "cap_table.h"
#include "vp_settings.h"
#include "vpcaps.h"

using namespace capfmt;

namespace {

// A table over a record of the database; the result code when none can be had.
long OpenTable(CapDatabase& db, uint32_t type, std::unique_ptr<CapTable>& table) {
  CapStreamBase* stream = db.SubStream(type, 0);
  if (!stream) return kCapOutOfMemory;
  if (!stream->IsValid()) {
    long e = stream->TakeError();
    delete stream;
    // An invalid stream may report error 0, which callers would take for success, so kCapRange
    // replaces it. The table check below does the same.
    return e ? e : long(kCapRange);
  }
  table.reset(new (std::nothrow) CapTable(stream));
  if (!table) {
    delete stream;
    return kCapOutOfMemory;
  }
  // From here the stream belongs to the table, which is why this path does not delete it as the
  // earlier ones do.
  if (!table->IsValid()) {
    long e = table->GetError();
    return e ? e : long(kCapRange);
  }
  return 0;
}

// Applies the setting but keeps the group of the treatment, 3 and 5 against the others. Treatment
// 3 becomes 5, 1 or 3 for settings 0, 1 and 2, while treatment 2 becomes 4, 0 or 2. Any other
// setting changes nothing.
uint32_t RebuiltTreatment(uint32_t treatment, uint16_t setting) {
  const bool odd = treatment == 3 || treatment == 5;
  switch (setting) {
    case 0: return odd ? 5 : 4;
    case 1: return odd ? 1 : 0;
    case 2: return odd ? 3 : 2;
    default: return treatment;
  }
}

}  // namespace

long VPCapabilities::GetPrintMode(PrintMode* mode, const GetPrintModeParams& params) {
  // The order media, colour, quality, pens must match the dimensions of the print-mode table.
  uint32_t key[4] = {MediaClassOf(params.mediaType), ColourClassOf(params.pageColorMetric),
                     static_cast<uint32_t>(params.outputQuality),
                     PensClassOf(params.availablePens, params.pageColorMetric)};
  std::unique_ptr<CapTable> table;
  if (!database_->Has(kCapPrintModeTable)) return kCapOutOfMemory;
  if (long e = OpenTable(*database_, kCapPrintModeTable, table)) return e;
  long result = 0;
  if (!table->Read(key, 0, mode->data(), PrintMode::kSize)) {
    result = table->GetError();
    // The second attempt swaps pens class 0 for 2 and leaves other classes alone. result keeps the
    // error of the first read.
    if (key[3] == 0) key[3] = 2;
    table->Read(key, 0, mode->data(), PrintMode::kSize);
  }
  // Grey output on a mode without flag 0x04 keeps plane 0 only. With four planes, entries 1, 2 and
  // 3 are reset first, and the count drops to 1 after the loop that depends on it.
  if (params.greyScale && !(mode->data()[kModeFlags] & 0x04)) {
    for (uint32_t i = 1; i < mode->planeCount(); ++i) {
      const uint32_t at = kModePlanes + kPlaneEntrySize * i;
      mode->Set32(at, 8);
      mode->Set16(at + 4, 0);
      mode->Set16(at + 6, 0);
      mode->Set16(at + 8, 0);
    }
    mode->Set16(kModePlaneCount, 1);
  }
  if (mode->getDyeInfoCMYBitDepth() == 0 && mode->U16(kModeSourceRaster) == 1) {
    // This read fills the whole mode again, so it must come before the key and request bytes are
    // written below.
    key[3] = 0;
    table->Read(key, 0, mode->data(), PrintMode::kSize);
    result = table->GetError();
  }
  uint8_t* m = mode->data();
  // These bytes record the key last tried, so the pens class may be 2 or 0 instead of the one
  // first derived. The request bytes hold the caller's own values, cut to 8 bits.
  m[kModeKeyMedia] = uint8_t(key[0]);
  m[kModeKeyPens] = uint8_t(key[3]);
  m[kModeKeyQuality] = uint8_t(key[2]);
  m[kModeKeyColour] = uint8_t(key[1]);
  m[kModeReqQuality] = uint8_t(params.outputQuality);
  m[kModeReqPens] = uint8_t(params.availablePens);
  m[kModeReqMetric] = uint8_t(params.pageColorMetric);
  m[kModeReqGrey] = uint8_t(params.greyScale);
  mode->Set32(kModeReqMedia, uint32_t(params.mediaType));
  if (subSampling_) {
    // Only a resolution the table really holds replaces the mode's.
    Res_2d r = {0, 0};
    // GetGDIRes leaves r alone when it finds no cell, so the zeros set above also reveal a miss
    // that reports no error.
    GDIRESPARAMS g = {params.mediaType, params.outputQuality};
    if (GetGDIRes(&r, &g) == 0 && r.x && r.y) {
      for (uint32_t at : {kModeGdiRes, kModeRes2}) {
        mode->Set16(at, r.x);
        mode->Set16(at + 2, r.y);
      }
      if (mode->U16(kModeSourceRaster) != 0) mode->Set16(kModeBlackBand, 0);
    }
  }
  uint32_t treatment = mode->U32(kModeBlackTreatment);
  if (treatment >= 2 && treatment <= 5) {
    // An unset TreatBlack leaves the table's choice standing, which a default word would not
    // allow.
    if (auto setting = vpsettings::RetrieveWordIfStored(u"TreatBlack")) treatment = RebuiltTreatment(treatment, *setting);
  }
  // At a depth of 128 only treatments 0 and 1 remain: 5 ends as 1, and 4 ends as 0.
  if (mode->getDyeInfoCMYBitDepth() == 128 && treatment != 0 && treatment != 1)
    treatment = (treatment == 3 || treatment == 5) ? 1 : 0;
  mode->Set32(kModeBlackTreatment, treatment);
  return result;
}

// The key order is sub-sampling, media, quality. out changes only when a cell is read.
long VPCapabilities::GetGDIRes(Res_2d* out, GDIRESPARAMS* params) {
  uint32_t key[3] = {subSampling_, MediaClassOf(params->mediaType), static_cast<uint32_t>(params->outputQuality)};
  std::unique_ptr<CapTable> table;
  if (!database_->Has(kCapGdiResTable)) return kCapOutOfMemory;
  if (long e = OpenTable(*database_, kCapGdiResTable, table)) return e;
  uint8_t cell[4];
  if (table->Read(key, 0, cell, sizeof cell)) {
    // The cell holds x, then y, low byte first: bytes 0x58 0x02 give 0x0258, which is 600.
    out->x = static_cast<uint16_t>(cell[0] | cell[1] << 8);
    out->y = static_cast<uint16_t>(cell[2] | cell[3] << 8);
  }
  return table->GetError();
}

long VPCapabilities::OverridePQ(unsigned short* quality, unsigned short driverMedia) {
  // Only qualities 0..2 have a column; any other stays as it is.
  if (*quality > 2) return 0;
  // Each media class has a row of three 16-bit entries, 6 bytes in all. Class 1 with quality 2 is
  // found 6 + 4 = 10 bytes into the table.
  const uint32_t at = kQualityOverride + 6 * DriverMediaClassOf(driverMedia) + 2 * *quality;
  // Entries 10, 11 and 12 select quality 0, 1 and 2; any other entry keeps the requested quality.
  switch (static_cast<int16_t>(Main16(at))) {
    case 10: *quality = 0; break;
    case 11: *quality = 1; break;
    case 12: *quality = 2; break;
    default: break;
  }
  return 0;
}
