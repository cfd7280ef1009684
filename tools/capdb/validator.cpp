/*
 * Checks a binary capability file against the rules its records must keep and returns the problems
 * as text. Run first makes sure that the header, the index and the two fixed-size records can be
 * read, and stops if they cannot, because the later steps read them at fixed offsets. After that
 * the checks carry on past a failure, so one run can report many problems. Main comes before
 * Modes, since it finds the shortest printable extent that the band check needs. Modes and GdiRes
 * read each key combination of their tables through CapTable.
 */
#include "validator.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "cap_database.h"
#include "cap_format.h"
#include "cap_table.h"
#include "image_writer.h"

namespace capdb {
namespace {

using namespace capfmt;

// Built byte by byte, so p needs no alignment and the file is little-endian on any host: bytes 34
// 12 give 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }

// Serves one run over one file. It keeps a reference to the bytes, so they must outlive it.
class Checker {
 public:
  explicit Checker(const Bytes& f) : file_(f) {}
  std::vector<std::string> Run();

 private:
  void Fail(std::string m) { problems_.push_back(std::move(m)); }
  bool Record(uint32_t type, Bytes& out);
  void Main(const Bytes& m);
  void Escapes(const Bytes& e, const Bytes& m);
  void Media(const Bytes& r);
  void Modes(const Bytes& m, const Bytes& e);
  void GdiRes();
  void Mode(const std::string& where, const uint8_t* c, const Bytes& m, const Bytes& e);
  std::unique_ptr<CapTable> Table(uint32_t type, uint32_t dims, const uint32_t* sizes);
  bool CellOffsets(uint32_t type);

  const Bytes& file_;
  // Made by Run after the size and magic checks; Record, Table and CellOffsets must not be called
  // before that.
  std::unique_ptr<CapIndex> index_;
  std::vector<std::string> problems_;
  // All ones means that no paper has set it, and Mode then skips its test of bands against lines.
  uint32_t minLines_ = 0xFFFFFFFF;  // shortest printable extent, 1/2400 inch
};

// Returns false both for a missing or empty record and for one that cannot be read, but reports
// only the second. Callers add their own message for a record they require.
bool Checker::Record(uint32_t type, Bytes& out) {
  int64_t size = index_->Size(type);
  if (size <= 0) return false;
  out.resize(size_t(size));
  if (!index_->Read(type, 0, out.data(), uint32_t(size))) {
    Fail("record " + std::to_string(type) + " lies outside the file");
    return false;
  }
  return true;
}

std::vector<std::string> Checker::Run() {
  // 16 bytes hold the header up to and including the record count at 12, which the steps below
  // read.
  if (file_.size() < 16 || file_.size() > kCapMaxFileSize) {
    Fail("file size " + std::to_string(file_.size()) + " outside 16..65534");
    return problems_;
  }
  // The fourth byte, a zero, is part of the comparison.
  if (std::memcmp(file_.data(), "mdg\0", 4) != 0) {
    Fail("magic is not \"mdg\"");
    return problems_;
  }
  // The stream's position starts at byte 12, where the record count lies and from which record
  // offsets are counted.
  index_ = std::make_unique<CapIndex>(
      new CapMemoryStream(file_.data(), file_.data() + file_.size(), file_.data() + 12), 0);
  if (!index_->IsValid()) {
    Fail("record index lies outside the file");
    return problems_;
  }
  // GetTypes gets one slot more than Count(), and that slot is dropped again so that it is not
  // taken for a type.
  std::vector<uint32_t> types(size_t(index_->Count()) + 1);
  index_->GetTypes(types.data());
  types.pop_back();
  std::set<uint32_t> seen;
  for (uint32_t t : types)
    if (!seen.insert(t).second) Fail("record type " + std::to_string(t) + " appears twice");
  const uint8_t* entries = file_.data() + 16;
  for (size_t i = 0; i < types.size(); ++i) {
    // Summed in 64 bits, so a huge offset cannot wrap round to a small end: 0xFFFFFFF0 + 0x20
    // would be 0x10 in 32 bits and pass.
    uint64_t end = 12 + uint64_t(U32(entries + 12 * i)) + U32(entries + 12 * i + 4);
    if (end > file_.size()) Fail("record " + std::to_string(types[i]) + " runs past the end of the file");
  }
  Bytes main, escapes, media;
  // The exact size matters: Main, Escapes and Mode read this record at fixed offsets without
  // further bounds checks.
  if (!Record(kCapMainRecord, main) || main.size() != kMainSize) {
    Fail("main record (type 2) missing or not 1578 bytes");
    return problems_;
  }
  if (!Record(kCapEscapeTable, escapes) || escapes.size() != kEscapeSize) {
    Fail("escape table (type 1) missing or not 3168 bytes");
    return problems_;
  }
  Main(main);
  Escapes(escapes, main);
  if (Record(kCapSupportedMedia, media)) Media(media);
  else Fail("supported media list (type 4) missing");
  // The framing record is optional; only one that is present but too short is a problem.
  if (index_->Has(kCapFraming) && index_->Size(kCapFraming) < 72) Fail("framing record (type 6) shorter than 72 bytes");
  Modes(main, escapes);
  GdiRes();
  return problems_;
}

// Checks the fixed fields of the main record, then the format of each supported paper, and leaves
// the shortest printable extent in minLines_. It relies on Run having checked the record's size.
void Checker::Main(const Bytes& m) {
  const uint8_t* p = m.data();
  if (U32(p + kGuard1) != kGuardHead || U32(p + kGuard2) != kGuardTail) Fail("guard words differ");
  struct Name {
    uint32_t at, size;
    const char* what;
  } names[] = {{kModelName, kModelNameSize, "model name"},
               {kHelpFile, kHelpFileSize, "help-file name"},
               {kPens1, kPenListSize, "first pen list"},
               {kPens2, kPenListSize, "second pen list"}};
  for (auto& n : names)
    if (!std::memchr(p + n.at, 0, n.size)) Fail(std::string(n.what) + " not terminated within its field");
  uint32_t type = U32(p + kEncapsulatorType);
  if (type != 1 && type != 3) Fail("encapsulator type not 1 or 3");
  uint16_t gx = U16(p + kGrid), gy = U16(p + kGrid + 2);
  if (!gx || !gy) Fail("grid resolution is zero");
  // The position in the event table must equal the type stored there, so entry 5 has to carry type
  // 5.
  for (uint32_t n = 0; n < kEventCount; ++n)
    if (U32(p + kEventTable + kEventSize * n) != n) Fail("event entry " + std::to_string(n) + " not of type " + std::to_string(n));
  if (U32(p + kPapers1) || U32(p + kDefaultPaper1)) Fail("paper bit field word 1 not zero");
  uint32_t papers = U32(p + kPapers0), sources = U32(p + kSources);
  uint32_t known = 0, knownSources = 0;
  // Collects the bits that the two tables define, so that any other bit in the record can be
  // reported.
  for (auto& s : kPaperSlotTable) known |= 1u << s.bit;
  for (auto& s : kSourceBits) knownSources |= 1u << s.bit;
  if (papers & ~known) Fail("supported papers hold unknown bits");
  if (sources & ~knownSources) Fail("supported sources hold unknown bits");
  uint32_t dp = U32(p + kDefaultPaper0), ds = U32(p + kDefaultSource);
  // x & (x - 1) clears the lowest set bit, so it is zero only when at most one bit is set: 4 & 3
  // is 0 and passes, 6 & 5 is 4 and fails. The last test wants that bit among the supported
  // papers.
  if (!dp || (dp & (dp - 1)) || !(dp & papers)) Fail("default paper is not one supported paper");
  if (!ds || (ds & (ds - 1)) || !(ds & sources)) Fail("default source is not one supported source");
  const uint8_t* r = p + kCustomRange;
  if (U16(r) > U16(r + 2) || U16(r + 4) > U16(r + 6)) Fail("custom range minimum above maximum");
  for (auto& s : kPaperSlotTable) {
    // Formats of unsupported papers are not looked at, whatever they hold.
    if (!(papers & (1u << s.bit))) continue;
    const uint8_t* f = p + kPaperTable + kPaperFormatSize * s.slot;
    uint32_t w[12];
    for (int i = 0; i < 12; ++i) w[i] = U16(f + 2 * i);
    std::string what = "paper " + std::to_string(s.code);
    if (s.bit == 0) {  // custom: checked with the largest custom size
      w[0] = U16(r + 2);
      w[1] = U16(r + 6);
    }
    // Words 6 to 9 are the margins and words 2 to 5 their minimums in the same order. A word 6 of
    // 500 with a word 2 of 600 is reported.
    for (int i = 6; i < 10; ++i)
      if (w[i] < w[i - 4]) Fail(what + ": a margin below its minimum");
    if (w[6] + w[7] >= w[0] || w[8] + w[9] >= w[1]) Fail(what + ": margins leave no printable area");
    for (int i = 10; i < 12; ++i)
      if (w[i] % 90 || w[i] >= 360) Fail(what + ": rotation not 0, 90, 180 or 270");
    if (w[11] != 90 && w[11] != 270) Fail(what + ": landscape rotation not 90 or 270");
    if (w[10] != 0) Fail(what + ": portrait rotation not 0");
    // The smaller of the two printable directions. A 20400 x 26400 paper with margins 600, 600,
    // 240 and 1608 leaves 19200 x 24552, so 19200 counts.
    uint32_t shortest = std::min(w[1] - w[8] - w[9], w[0] - w[6] - w[7]);
    // The custom paper was measured at its largest size, which says nothing about the shortest
    // page, so it is left out.
    if (s.bit != 0) minLines_ = std::min(minLines_, shortest);
  }
}

// Entries start at byte 4 of the record, each with a 16-bit length in front of its data; a length
// of 0 means empty. The main record decides which entries beyond the fixed list must be filled.
void Checker::Escapes(const Bytes& e, const Bytes& m) {
  for (uint32_t n = 0; n < kEscapeCount; ++n)
    if (U16(e.data() + 4 + kEscapeEntrySize * n) > kEscapeDataMax)
      Fail("escape entry " + std::to_string(n) + " longer than 38 bytes");
  auto empty = [&](uint32_t n) { return U16(e.data() + 4 + kEscapeEntrySize * n) == 0; };
  // Entries the encapsulator sends on every job and page. A sheet is ejected
  // by entry 5; entry 6, which banner papers share, may stay empty so that a
  // page end is one eject, not two.
  for (uint32_t n : {5u, 7u, 34u, 38u, 39u, 45u, 64u, 65u, 66u, 67u, 68u, 69u})
    if (empty(n)) Fail("escape entry " + std::to_string(n) + " is empty");
  uint32_t o2 = U32(m.data() + kOption2), o3 = U32(m.data() + kOption2 + 4);
  // Any one of the bits in 0x1D is enough; bit 0x02 alone does not count.
  if (!(o2 & 0x1D)) Fail("option word 2 offers no compression method");
  if (!(o3 & 0x10)) Fail("option word 3 lacks top-of-page support");
  // The rotation escapes are needed only when option word 3 has bit 0x02.
  if ((o3 & 0x02) && (empty(71) || empty(72))) Fail("rotation escapes 71 and 72 are empty");
  // Paper-size entries of the supported papers (the encapsulator's table).
  struct {
    // Paper codes may share an entry: 1 and 270 both need entry 15. A supported paper whose code
    // is not listed here is not checked.
    uint16_t code, entry;
  } sizes[] = {{1, 15},   {5, 19},   {7, 22},   {9, 16},   {11, 17},  {13, 18},  {275, 20},
               {263, 21}, {276, 23}, {277, 24}, {266, 25}, {267, 26}, {268, 27}, {269, 28},
               {270, 15}, {271, 16}, {272, 29}, {273, 30}, {274, 31}};
  uint32_t papers = U32(m.data() + kPapers0);
  for (auto& s : kPaperSlotTable)
    for (auto& z : sizes)
      if (z.code == s.code && (papers & (1u << s.bit)) && empty(z.entry))
        Fail("paper-size escape " + std::to_string(z.entry) + " of paper " + std::to_string(s.code) + " is empty");
}

void Checker::Media(const Bytes& r) {
  if (r.size() < 2) {
    Fail("media list shorter than its count");
    return;
  }
  uint32_t count = U16(r.data());
  // The record is a 16-bit count and then the codes, so eight codes take 2 + 16 = 18 bytes. A
  // mismatch does not end the check; the loop below also stops at the record's end.
  if (r.size() != 2 + 2 * size_t(count) || r.size() > kMediaBytesMax) Fail("media list size does not match its count (at most 64)");
  for (uint32_t i = 0; i < count && 2 + 2 * i + 1 < r.size(); ++i) {
    uint16_t code = U16(r.data() + 2 + 2 * i);
    if (code < 1 || code > 8) Fail("media code " + std::to_string(code) + " outside 1..8");
  }
}

// Opens a table for Modes or GdiRes. It returns null when the table cannot be used, after
// reporting why. Bad cell offsets and short keys are reported too, but still give a table, so its
// cells get checked as well.
std::unique_ptr<CapTable> Checker::Table(uint32_t type, uint32_t dims, const uint32_t* sizes) {
  auto t = std::make_unique<CapTable>(index_->SubStream(type, 0));
  if (!t->IsValid()) {
    Fail("table record " + std::to_string(type) + " is not a valid table");
    return nullptr;
  }
  if (t->Dimensions() != dims) {
    Fail("table record " + std::to_string(type) + " has " + std::to_string(t->Dimensions()) + " keys");
    return nullptr;
  }
  CellOffsets(type);
  uint8_t header[32];
  // The key sizes follow the 4-byte key count. A key may be larger than its range but not smaller,
  // and the limit of 8 keeps the read within header.
  if (dims <= 8 && index_->Read(type, 4, header, 4 * dims)) {
    for (uint32_t i = 0; i < dims; ++i)
      if (U32(header + 4 * i) < sizes[i])
        Fail("table record " + std::to_string(type) + ": key " + std::to_string(i) + " smaller than its range");
  }
  return t;
}

// Every mapper entry's cell offset lies in 0..32767 and its cell in the record.
bool Checker::CellOffsets(uint32_t type) {
  int64_t size = index_->Size(type);
  Bytes r(size_t(std::max<int64_t>(size, 0)));
  if (r.empty() || !index_->Read(type, 0, r.data(), uint32_t(r.size()))) return false;
  uint32_t d = U32(r.data());
  // After the key count and the key sizes come the mapper's kind, its entry count and the entries.
  // With four keys the kind is at 4 + 16 = 20 and the entries start at 28.
  size_t at = 4 + 4 * size_t(d);
  if (at + 8 > r.size()) return false;
  uint32_t kind = U32(r.data() + at), count = U32(r.data() + at + 4);
  // The kind sets the width of an entry; in each kind the cell offset is its last two bytes.
  uint32_t width = kind == 0 ? 4 : kind == 1 ? 6 : 8;
  uint32_t cellSize = type == kCapPrintModeTable ? kPrintModeSize : 4;
  at += 8;
  bool ok = true;
  for (uint32_t i = 0; i < count && at + width <= r.size(); ++i, at += width) {
    auto cell = int16_t(U16(r.data() + at + width - 2));
    // Read as signed, so 0x8000 and above come out negative and are refused. An offset of 0 skips
    // the bounds test.
    if (cell < 0 || (cell && size_t(cell) + cellSize > r.size())) {
      Fail("table record " + std::to_string(type) + ": cell offset " + std::to_string(cell) + " outside the record");
      ok = false;
    }
  }
  return ok;
}

bool GoodResolution(uint32_t r) { return r == 75 || r == 150 || r == 300 || r == 600; }

// Checks one print-mode cell on its own, then against the grid, options and papers of the main
// record and against the escape table. where names the cell in each message.
void Checker::Mode(const std::string& where, const uint8_t* c, const Bytes& m, const Bytes& e) {
  const uint8_t* p = m.data();
  uint16_t gx = U16(p + kGrid), gy = U16(p + kGrid + 2);
  uint32_t planes = U16(c + kModePlaneCount);
  // The loop below would read past the cell's plane entries with a larger count, so the check ends
  // here.
  if (planes > kMaxPlanes) {
    Fail(where + ": more than 6 planes");
    return;
  }
  if (planes != 1 && planes != 3 && planes != 4 && planes != 6) Fail(where + ": plane count not 1, 3, 4 or 6");
  uint32_t band = U16(c + kModeBlackBand), src = U16(c + kModeSourceRaster);
  if (band > 1) Fail(where + ": black-band word not 0 or 1");
  if (src != 0 && src != 1 && src != 2 && src != 64) Fail(where + ": source raster code not 0, 1, 2 or 64");
  if (U32(c + kModeBlackTreatment) > 5) Fail(where + ": black treatment above 5");
  uint32_t bands = U16(c + kModeBandCount);
  if (bands < 1) Fail(where + ": band count below 1");
  // k is the depth of plane 0 if its dye is 0, and otherwise stays 0. colour, cx and cy come from
  // the first plane with another dye, and minY is the lowest vertical resolution of all planes.
  uint32_t k = 0, colour = 0, cx = 0, cy = 0, minY = 0xFFFF;
  for (uint32_t i = 0; i < planes; ++i) {
    const uint8_t* pl = c + kModePlanes + kPlaneEntrySize * i;
    uint32_t dye = U32(pl), x = U16(pl + 4), y = U16(pl + 6), depth = U16(pl + 8);
    if (depth != 1 && depth != 2 && depth != 16 && depth != 32 && depth != 128)
      Fail(where + ": plane " + std::to_string(i) + " bit depth not 1, 2, 16, 32 or 128");
    // The zero tests come first so that no remainder is taken by zero, as a source with "grid 0
    // 300" would otherwise cause.
    if (!gx || !gy || !x || !y || x % gx || y % gy)
      Fail(where + ": plane " + std::to_string(i) + " resolution not a multiple of the grid");
    if (!GoodResolution(x) || !GoodResolution(y)) Fail(where + ": plane " + std::to_string(i) + " resolution not 75, 150, 300 or 600");
    if (i == 0 && dye == 0) k = depth;
    if (dye != 0 && !colour) {
      colour = depth;
      cx = x;
      cy = y;
    }
    minY = std::min(minY, y);
  }
  if (planes == 1 && colour) Fail(where + ": a one-plane mode must be black");
  if (planes > 1 && (!colour || k == 0)) Fail(where + ": a mode of several planes needs black first and colour");
  if (planes == 6 && colour == 128) Fail(where + ": six planes cannot have colour depth 128");
  if (planes == 1 && k != 1 && k != 32) Fail(where + ": a black-only mode needs black depth 1 or 32");
  // Direct raster paths take one-bit or byte planes only.
  if (src == 0 && k != 1 && k != 2) Fail(where + ": no colour band, so black depth must be 1 or 2");
  if (src == 0 && colour) Fail(where + ": colour planes without a colour band");
  if (src != 0 && colour == src && cx == U16(c + kModeRes2) && cy == U16(c + kModeRes2 + 2) && colour != 1 && colour != 2)
    Fail(where + ": direct colour path needs depth 1 or 2");
  if (src != 0 && !colour) Fail(where + ": a colour band without colour planes");
  // Direct means that the colour planes have the depth given by the source raster code and the
  // resolution of the second pair. With src=1, one-bit colour planes at 300x300 and res2=300x300
  // this holds.
  const bool direct = src != 0 && colour == src && cx == U16(c + kModeRes2) && cy == U16(c + kModeRes2 + 2);
  if (planes == 3 && !direct) Fail(where + ": three planes must match the colour band (no halftoning layout)");
  // The raster configuration the encapsulator can send for the planes.
  const uint32_t o3 = U32(p + kOption2 + 4);
  const uint16_t k0x = planes ? U16(c + kModePlanes + 4) : 0, k0y = planes ? U16(c + kModePlanes + 6) : 0;
  // Bit 0x20 allows the full configuration for any mode, bit 0x40 only for black at 600x300.
  // Option word 0x37 has bit 0x20; 0x17 has neither, so only the short layouts tested next remain.
  const bool full = (o3 & 0x20) || ((o3 & 0x40) && k0x == 600 && k0y == 300);
  if (!full && !((planes == 1 && k == 1) || (planes == 3 && colour == 1) || (planes == 4 && colour == 1)))
    Fail(where + ": no short raster configuration for these planes");
  if (full && (o3 & 0x40) && planes != 1 && planes != 4) Fail(where + ": no raster configuration of format 1 for these planes");
  for (uint32_t at : {kModeGdiRes, kModeRes2}) {
    uint32_t x = U16(c + at), y = U16(c + at + 2);
    // A pair of two zeros is accepted as not given; one zero alone is not.
    if ((x || y) && (!gx || !gy || !x || !y || x % gx || y % gy)) Fail(where + ": resolution pair not a multiple of the grid");
  }
  if (src != 0 && (!U16(c + kModeRes2) || !U16(c + kModeRes2 + 2))) Fail(where + ": colour band without resolution");
  // Extents are in 1/2400 inch, so 19200 at 300 lines per inch gives 19200 * 300 / 2400 = 2400
  // lines, and 9000 bands would be too many.
  uint32_t lines = minLines_ == 0xFFFFFFFF ? 0 : minLines_ * minY / 2400;
  if (minLines_ != 0xFFFFFFFF && bands > lines) Fail(where + ": more bands than lines");
  uint32_t media = U16(c + kModeMediaCommand);
  // The index counts from escape entry 44, so 5 means entry 49. The range test must come first,
  // because it guards the read of the entry's length.
  if (44 + media >= kEscapeCount || U16(e.data() + 4 + kEscapeEntrySize * (44 + media)) == 0)
    Fail(where + ": media-command index names no escape entry");
}

// Reads the cells of all 5 * 3 * 3 * 3 = 135 key combinations, so a problem in a cell shared by
// several keys is reported once for each of them.
void Checker::Modes(const Bytes& m, const Bytes& e) {
  if (!index_->Has(kCapPrintModeTable)) {
    Fail("print-mode table (type 3) missing");
    return;
  }
  auto t = Table(kCapPrintModeTable, 4, kModeDims);
  if (!t) return;
  for (uint32_t md = 0; md < 5; ++md)
    for (uint32_t cc = 0; cc < 3; ++cc)
      for (uint32_t q = 0; q < 3; ++q)
        for (uint32_t pc = 0; pc < 3; ++pc) {
          uint32_t key[4] = {md, cc, q, pc};
          uint8_t cell[kPrintModeSize];
          std::string where = "print mode " + std::to_string(md) + "," + std::to_string(cc) + "," +
                              std::to_string(q) + "," + std::to_string(pc);
          if (!t->Read(key, 0, cell, sizeof cell)) {
            // Pens class 0 falls back to 2; every other key needs its cell.
            if (pc != 0) Fail(where + ": no cell");
            continue;
          }
          Mode(where, cell, m, e);
        }
}

void Checker::GdiRes() {
  if (!index_->Has(kCapGdiResTable)) {
    Fail("GDI resolution table (type 5) missing");
    return;
  }
  auto t = Table(kCapGdiResTable, 3, kGdiDims);
  if (!t) return;
  for (uint32_t s = 0; s < 2; ++s)
    for (uint32_t md = 0; md < 5; ++md)
      for (uint32_t q = 0; q < 3; ++q) {
        uint32_t key[3] = {s, md, q};
        uint8_t cell[4];
        if (!t->Read(key, 0, cell, 4)) {
          // Only sub-sampling 0 must have a cell for each media class and quality; the cells of
          // sub-sampling 1 may be missing, but are checked where present.
          if (s == 0) Fail("GDI resolution " + std::to_string(md) + "," + std::to_string(q) + ": no cell");
          continue;
        }
        if (!GoodResolution(U16(cell)) || !GoodResolution(U16(cell + 2))) Fail("GDI resolution not 75, 150, 300 or 600");
      }
}

}  // namespace

// An empty result means that no rule was found broken.
std::vector<std::string> Validate(const Bytes& file) { return Checker(file).Run(); }

}  // namespace capdb
