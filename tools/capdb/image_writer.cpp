/*
 * Serialises a ModelSource into one binary image: a 12-byte signature, a record count, a directory
 * of offset, size and type, then the record bodies. BuildImage runs one builder per record, and
 * the builders write little-endian values through the Put helpers, which need the bytes to exist,
 * and the Add helpers, which append them. The fixed-size records start zeroed, so entries the
 * source omits stay zero. Input a builder refuses is thrown as BuildError, which BuildImage turns
 * into an error text and an empty result.
 */
#include "image_writer.h"

#include <cstdlib>
#include <stdexcept>

#include "cap_format.h"

namespace capdb {
namespace {

using namespace capfmt;

// BuildImage catches this type alone, so a builder has to use it for bad input; other exceptions
// pass through to the caller.
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Drops the bits above 16 without notice, so a caller that takes wider input has to check the
// range first.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Add32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}
void Add16(Bytes& b, uint32_t v) {
  b.resize(b.size() + 2);
  Put16(b, b.size() - 2, v);
}

// A name as long as the field is refused too, because the last byte has to stay zero as
// terminator. That zero comes from the cleared record, not from here.
void PutName(Bytes& b, size_t at, const std::string& s, size_t field, const char* what) {
  if (s.size() >= field) throw BuildError(std::string(what) + " longer than " + std::to_string(field - 1));
  for (size_t i = 0; i < s.size(); ++i) b[at + i] = uint8_t(s[i]);
}

// Aliases are replaced first, so codes for the same paper share a bit. The scan goes on after a
// replacement, and the error names the replaced code.
uint32_t PaperBit(uint16_t code) {
  for (auto& a : kPaperAliases)
    if (a.code == code) code = a.same;
  for (auto& p : kPaperSlotTable)
    if (p.code == code) return 1u << p.bit;
  throw BuildError("unknown paper code " + std::to_string(code));
}

uint32_t SourceBit(uint16_t code) {
  for (auto& s : kSourceBits)
    if (s.code == code) return 1u << s.bit;
  throw BuildError("unknown paper source " + std::to_string(code));
}

Bytes MainRecord(const ModelSource& m) {
  Bytes b(kMainSize, 0);
  Put32(b, kGuard1, kGuardHead);
  Put32(b, kVersion, m.version);
  PutName(b, kModelName, m.model, kModelNameSize, "model name");
  PutName(b, kHelpFile, m.help, kHelpFileSize, "help-file name");
  Put16(b, kDuplex, m.duplex);
  Put16(b, kBasicWord94, m.word94);
  Put32(b, kPenCheck, m.penCheck);
  Put32(b, kBasicWord100, m.word100);
  Put32(b, kBasicWord104, m.word104);
  PutName(b, kPens1, m.pens1, kPenListSize, "first pen list");
  PutName(b, kPens2, m.pens2, kPenListSize, "second pen list");
  Put32(b, kDefaults, m.defaults);
  Put32(b, kEncapsulatorType, m.encapsulatorType);
  Put32(b, kOption0, m.options[0]);
  Put32(b, kOption1, m.options[1]);
  Put32(b, kObjectTable, m.objectTable);
  Put32(b, kPrinterIndex, m.printerIndex);
  for (int i = 0; i < 4; ++i) Put32(b, kOption2 + 4 * i, m.options[2 + i]);
  Put32(b, kDataPath, m.dataPath[0]);
  Put32(b, kDataPath + 4, m.dataPath[1]);
  for (int r = 0; r < 5; ++r)
    for (int q = 0; q < 3; ++q) Put16(b, kQualityOverride + 6 * r + 2 * q, uint16_t(m.qualityOverride[r][q]));
  // Papers are combined by OR, so duplicates and aliases collapse into one bit.
  uint32_t papers = 0, sources = 0;
  for (uint16_t p : m.papers) papers |= PaperBit(p);
  for (uint16_t s : m.sources) sources |= SourceBit(s);
  Put32(b, kPapers0, papers);
  Put32(b, kSources, sources);
  // A default of 0 means none and is stored as an empty mask without a lookup.
  Put32(b, kDefaultPaper0, m.defaultPaper ? PaperBit(m.defaultPaper) : 0);
  Put32(b, kDefaultSource, m.defaultSource ? SourceBit(m.defaultSource) : 0);
  for (auto& [code, format] : m.paperFormats) {
    uint32_t bit = PaperBit(code);
    // The mask bit and the table slot are separate numbers. Each slot that shares the bit receives
    // the format.
    for (auto& p : kPaperSlotTable) {
      if ((1u << p.bit) != bit) continue;
      for (int w = 0; w < 12; ++w) Put16(b, kPaperTable + kPaperFormatSize * p.slot + 2 * w, format.words[w]);
    }
  }
  for (int i = 0; i < 4; ++i) Put16(b, kCustomRange + 2 * i, m.customRange[i]);
  for (auto& [type, e] : m.events) {
    if (type >= kEventCount) throw BuildError("event type " + std::to_string(type) + " beyond 54");
    size_t at = kEventTable + kEventSize * type;
    Put32(b, at, e.type);
    Put32(b, at + 4, uint32_t(e.priority));
    Put32(b, at + 8, e.persistence);
    Put32(b, at + 12, e.detail);
  }
  Put16(b, kGrid, m.gridX);
  Put16(b, kGrid + 2, m.gridY);
  Put32(b, kGuard2, kGuardTail);
  return b;
}

Bytes EscapeRecord(const ModelSource& m) {
  Bytes b(kEscapeSize, 0);
  for (auto& [n, bytes] : m.escapes) {
    if (n >= kEscapeCount) throw BuildError("escape entry " + std::to_string(n) + " beyond 78");
    if (bytes.size() > kEscapeDataMax) throw BuildError("escape entry " + std::to_string(n) + " longer than 38 bytes");
    // Entries have a fixed stride after 4 bytes that stay zero: a 16-bit length, then the data. An
    // absent entry reads as length 0.
    size_t at = 4 + kEscapeEntrySize * n;
    Put16(b, at, uint32_t(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) b[at + 2 + i] = bytes[i];
  }
  return b;
}

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0, so "010" is 8. An empty
// string would parse as 0 and needs its own test; overflow saturates in strtoll and then fails the
// 32-bit limit.
uint32_t FieldNumber(const std::string& name, const std::string& v) {
  char* end = nullptr;
  long long n = std::strtoll(v.c_str(), &end, 0);
  if (v.empty() || *end || n < 0 || n > 0xFFFFFFFFll) throw BuildError("field " + name + ": bad number " + v);
  return uint32_t(n);
}

std::pair<uint16_t, uint16_t> FieldPair(const std::string& name, const std::string& v) {
  // Splitting at the first x rules out a hexadecimal first number: "0x10x5" becomes "0" and
  // "10x5", and the latter is refused.
  size_t x = v.find('x');
  if (x == std::string::npos) throw BuildError("field " + name + ": expected XxY, got " + v);
  uint32_t a = FieldNumber(name, v.substr(0, x)), c = FieldNumber(name, v.substr(x + 1));
  if (a > 0xFFFF || c > 0xFFFF) throw BuildError("field " + name + ": resolution too large");
  return {uint16_t(a), uint16_t(c)};
}

Bytes ModeCell(const ModeFields& f) {
  Bytes c(kPrintModeSize, 0);
  struct Scalar {
    const char* name;
    uint32_t offset, width;
  } scalars[] = {{"band", kModeBlackBand, 2},       {"src", kModeSourceRaster, 2}, {"bands", kModeBandCount, 2},
                 {"render", kModeRendering, 4},     {"treat", kModeBlackTreatment, 4},
                 {"select", kModeColourSelect, 4},  {"mediacmd", kModeMediaCommand, 2},
                 {"double", kModeDoubling, 4},      {"thin", kModeThinning, 2},
                 {"flags", kModeFlags, 1},          {"word124", kModePageWord, 2}};
  for (auto& [name, value] : f.values) {
    bool known = false;
    for (auto& s : scalars) {
      if (name != s.name) continue;
      known = true;
      uint32_t v = FieldNumber(name, value);
      // The width test comes first because shifting a 32-bit value by 32 is undefined.
      if (s.width < 4 && v >> (8 * s.width)) throw BuildError("field " + name + ": value too large");
      if (s.width == 1) c[s.offset] = uint8_t(v);
      else if (s.width == 2) Put16(c, s.offset, v);
      else Put32(c, s.offset, v);
    }
    if (name == "gdi" || name == "res2") {
      known = true;
      auto [x, y] = FieldPair(name, value);
      uint32_t at = name == "gdi" ? kModeGdiRes : kModeRes2;
      Put16(c, at, x);
      Put16(c, at + 2, y);
    } else if (name == "planes") {
      known = true;
      uint32_t count = 0;
      size_t start = 0;
      // For "4:600x300:2" the outer colons give dye 4, 600 by 300 and depth 2. An empty list or a
      // trailing comma leaves an empty item, which throws for lack of colons.
      while (start <= value.size()) {
        size_t comma = value.find(',', start);
        std::string p = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t c1 = p.find(':'), c2 = p.rfind(':');
        if (c1 == std::string::npos || c1 == c2) throw BuildError("plane: expected dye:XxY:depth, got " + p);
        if (count >= kMaxPlanes) throw BuildError("more than 6 planes");
        auto [x, y] = FieldPair("planes", p.substr(c1 + 1, c2 - c1 - 1));
        uint32_t at = kModePlanes + kPlaneEntrySize * count++;
        Put32(c, at, FieldNumber("planes", p.substr(0, c1)));
        Put16(c, at + 4, x);
        Put16(c, at + 6, y);
        Put16(c, at + 8, FieldNumber("planes", p.substr(c2 + 1)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      Put16(c, kModePlaneCount, count);
    }
    if (!known) throw BuildError("unknown print-mode field " + name);
  }
  return c;
}

// A key of -1 matches any index in that dimension.
bool Matches(const KeyPattern& p, const std::vector<uint32_t>& key) {
  for (size_t i = 0; i < key.size(); ++i)
    if (p.keys[i] != -1 && uint32_t(p.keys[i]) != key[i]) return false;
  return true;
}

// A table record with a direct mapper over every linear index; equal cells
// share one copy. Cells without any matching pattern have no cell.
Bytes TableRecord(const uint32_t* dims, size_t d, const std::vector<KeyPattern>& patterns,
                  const std::map<std::string, ModeFields>& templates, bool modes) {
  uint32_t total = 1;
  for (size_t i = 0; i < d; ++i) total *= dims[i];
  std::vector<std::optional<Bytes>> cells(total);
  for (uint32_t index = 0; index < total; ++index) {
    std::vector<uint32_t> key(d);
    // The last dimension varies fastest: with dimensions 2 and 3, index 5 gives key {1, 2}.
    for (size_t i = d, rest = index; i-- > 0; rest /= dims[i]) key[i] = uint32_t(rest % dims[i]);
    std::optional<ModeFields> fields;
    // Patterns apply in order and later ones win. In a mode table a named template discards what
    // was gathered so far, while "-" only overlays fields and is skipped if no template came
    // before. In a GDI table each match starts afresh.
    for (auto& p : patterns) {
      if (!Matches(p, key)) continue;
      if (modes && p.templ != "-") fields = templates.at(p.templ);
      if (!modes) fields = ModeFields{};
      if (!fields) continue;
      for (auto& [k, v] : p.fields.values) fields->values[k] = v;
    }
    if (!fields) continue;
    if (modes) {
      cells[index] = ModeCell(*fields);
    } else {
      Bytes r(4, 0);
      // A missing x or y becomes an empty string here, which FieldNumber refuses.
      uint32_t x = FieldNumber("x", fields->values["x"]), y = FieldNumber("y", fields->values["y"]);
      if (x > 0xFFFF || y > 0xFFFF) throw BuildError("GDI resolution too large");
      Put16(r, 0, x);
      Put16(r, 2, y);
      cells[index] = r;
    }
  }
  Bytes b;
  Add32(b, uint32_t(d));
  for (size_t i = 0; i < d; ++i) Add32(b, dims[i]);
  Add32(b, 0);  // direct mapper
  Add32(b, total);
  size_t entries = b.size();
  // Each entry is 4 bytes with the cell's offset in the upper two. Offsets count from the start of
  // the record, and since the header precedes the cells, 0 is free to mean no cell.
  b.resize(b.size() + 4 * size_t(total), 0);
  std::vector<std::pair<Bytes, uint32_t>> stored;
  for (uint32_t i = 0; i < total; ++i) {
    if (!cells[i]) continue;
    uint32_t offset = 0;
    for (auto& [bytes, at] : stored)
      if (bytes == *cells[i]) offset = at;
    if (!offset) {
      offset = uint32_t(b.size());
      b.insert(b.end(), cells[i]->begin(), cells[i]->end());
      stored.emplace_back(*cells[i], offset);
    }
    // The largest offset accepted is 32767. Sharing equal cells helps large tables stay below it.
    if (offset > 0x7FFF) throw BuildError("table cell beyond signed 16-bit offset");
    Put16(b, entries + 4 * i + 2, offset);
  }
  return b;
}

Bytes MediaRecord(const ModelSource& m) {
  Bytes b;
  Add16(b, uint32_t(m.media.size()));
  for (uint16_t code : m.media) Add16(b, code);
  return b;
}

}  // namespace

std::optional<Bytes> BuildImage(const ModelSource& m, std::string& error) {
  try {
    std::vector<std::pair<uint32_t, Bytes>> records = {
        {2, MainRecord(m)},
        {1, EscapeRecord(m)},
        {3, TableRecord(kModeDims, 4, m.printModes, m.templates, true)},
        {4, MediaRecord(m)},
        {5, TableRecord(kGdiDims, 3, m.gdiRes, m.templates, false)},
    };
    Bytes out = {'m', 'd', 'g', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Add32(out, uint32_t(records.size()));
    // Offsets count from the record count at byte 12, not from the start of the image: with 5
    // records the first is 4 + 60 = 64, which is byte 76.
    uint32_t at = 4 + 12 * uint32_t(records.size());
    for (auto& [type, body] : records) {
      Add32(out, at);
      Add32(out, uint32_t(body.size()));
      Add32(out, type);
      at += uint32_t(body.size());
    }
    // The bodies have to follow in directory order, because the offsets were summed in that order.
    for (auto& r : records) out.insert(out.end(), r.second.begin(), r.second.end());
    return out;
  } catch (const BuildError& e) {
    error = e.what();
    return std::nullopt;
  }
}

}  // namespace capdb
