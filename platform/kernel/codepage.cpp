// Code-page conversion: 1252 and the OEM page (437) and UTF-8 here, every
// other page the host's iconv knows through it. The ANSI page is 1252 unless
// the machine's ANSICodePage names another that can be converted.
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include <nt/strings.h>
#include <plat/root.h>
#include <plat/text.h>

namespace {

constexpr UINT k1252 = 1252;
constexpr UINT kOemCodePage = 437;
constexpr char16_t kReplacement = 0xFFFD;

// Code page 437 from 0x80; below it is ASCII.
const char16_t k437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The high half of 1252, from the platform's own mapping.
const char16_t* Ansi1252High() {
  // Built once, on first use, and kept for the life of the process, so the pointer stored in a
  // Page stays valid.
  static const auto table = [] {
    std::u16string t;
    for (int b = 0x80; b < 0x100; ++b) {
      char c = char(b);
      t += plat::Ansi1252ToWide(std::string_view(&c, 1))[0];
    }
    return t;
  }();
  return table.data();
}

enum class Kind { SingleByte, Utf8, Iconv };

// A resolved page: high is set only for SingleByte and iconvName only for Iconv, so check kind
// before using either.
struct Page {
  Kind kind = Kind::Iconv;
  const char16_t* high = nullptr;  // SingleByte: bytes 0x80-0xFF
  std::string iconvName;
};

// The host's name of a code page that iconv may know.
std::string IconvName(UINT cp) {
  switch (cp) {
    case 20127: return "ANSI_X3.4-1968";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 10000: return "MACINTOSH";
    case 65000: return "UTF-7";
    case 950: return "BIG5";
    default: break;
  }
  // The ISO pages are numbered in sequence: 28591 gives ISO-8859-1 and 28605 gives ISO-8859-15.
  if (cp >= 28591 && cp <= 28605) return "ISO-8859-" + std::to_string(cp - 28590);
  return "CP" + std::to_string(cp);
}

// Opening a converter is the test. Only the direction towards UTF-16 is tried.
bool IconvKnows(const std::string& name) {
  iconv_t cd = ::iconv_open("UTF-16LE", name.c_str());
  if (cd == iconv_t(-1)) return false;
  ::iconv_close(cd);
  return true;
}

// Declared early because MachineAnsiPage and Resolve call each other.
bool Resolve(UINT cp, Page* page);

// The machine's ANSI page; one that cannot be converted counts as 1252.
UINT MachineAnsiPage() {
  const long configured = plat::machine::GetInt("ANSICodePage", long(k1252));
  if (configured <= 0 || configured == long(k1252) || configured > 0xFFFF) return k1252;
  const UINT cp = UINT(configured);
  // These values are aliases, not pages. CP_THREAD_ACP would make Resolve call back into this
  // function without end.
  if (cp == CP_ACP || cp == CP_OEMCP || cp == CP_MACCP || cp == CP_THREAD_ACP) return k1252;
  // Whether iconv knows the page is asked once per configured value.
  thread_local long checked = 0;
  // Kept per thread, so no lock is needed. The initial 0 in checked matches no configured value
  // that gets this far, which forces the first probe.
  thread_local UINT answer = k1252;
  if (checked != configured) {
    Page probe;
    answer = Resolve(cp, &probe) ? cp : k1252;
    checked = configured;
  }
  return answer;
}

// Turns a page number into a conversion method. Aliases are replaced first, so the tests below see
// real page numbers; false means that iconv does not know the page.
bool Resolve(UINT cp, Page* page) {
  if (cp == CP_ACP || cp == CP_THREAD_ACP) cp = MachineAnsiPage();
  if (cp == CP_OEMCP) cp = kOemCodePage;
  if (cp == CP_MACCP) cp = 10000;
  if (cp == k1252 || cp == kOemCodePage) {
    page->kind = Kind::SingleByte;
    page->high = cp == k1252 ? Ansi1252High() : k437High;
    return true;
  }
  if (cp == CP_UTF8) {
    page->kind = Kind::Utf8;
    return true;
  }
  page->kind = Kind::Iconv;
  page->iconvName = IconvName(cp);
  return IconvKnows(page->iconvName);
}

bool IsUnicodePage(const Page& p) { return p.kind == Kind::Utf8 || p.iconvName == "UTF-7"; }

// --- Narrow to wide --------------------------------------------------------------

// Each ill-formed sequence becomes one U+FFFD (its longest valid start).
bool DecodeUtf8(std::string_view s, std::u16string* out) {
  bool valid = true;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t b = uint8_t(s[i]);
    if (b < 0x80) {
      *out += char16_t(b);
      ++i;
      continue;
    }
    int extra = 0;
    // Bounds for the first continuation byte, narrowed by some lead bytes: E0 and F0 exclude
    // overlong forms, ED excludes surrogates and F4 excludes values above U+10FFFF. Later
    // continuation bytes use the full 80 to BF.
    uint8_t lo = 0x80, hi = 0xBF;
    uint32_t c = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      c = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    size_t used = 1;
    // A stray continuation byte, C0, C1 or anything from F5 up leaves extra at 0 and is replaced
    // on its own.
    bool ok = extra > 0;
    for (int k = 0; ok && k < extra; ++k) {
      if (i + used >= s.size()) {
        ok = false;
        break;
      }
      uint8_t cb = uint8_t(s[i + used]);
      if (cb < (k == 0 ? lo : 0x80) || cb > (k == 0 ? hi : 0xBF)) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
      ++used;
    }
    // The byte that broke a sequence is not counted in used, so it is decoded afresh: E2 82 41
    // gives one U+FFFD and then A.
    i += used;
    if (!ok) {
      *out += kReplacement;
      valid = false;
    } else if (c >= 0x10000) {
      // Split into a surrogate pair: U+1F600 leaves F600, whose upper bits 3D give D83D and whose
      // lower ten bits 200 give DE00.
      c -= 0x10000;
      *out += char16_t(0xD800 + (c >> 10));
      *out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      *out += char16_t(c);
    }
  }
  return valid;
}

// Runs iconv over the whole input; at each piece it cannot convert, the
// handler appends a substitute and returns how many input bytes to skip
// (it sees the rest of the input).
template <typename OnBad>
bool RunIconv(const std::string& from, const std::string& to, std::string_view in, std::string* out, OnBad onBad) {
  // iconv_open takes the target encoding first, the reverse of this function's parameters.
  iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  if (cd == iconv_t(-1)) return false;
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char chunk[1024];
  while (true) {
    char* dst = chunk;
    size_t room = sizeof chunk;
    size_t r = left ? ::iconv(cd, &src, &left, &dst, &room) : ::iconv(cd, nullptr, nullptr, &dst, &room);
    out->append(chunk, size_t(dst - chunk));
    if (r != size_t(-1)) {
      if (!left) break;
      continue;
    }
    // The chunk was full and has already been appended. iconv has moved src and left forward, so
    // the next round goes on from there.
    if (errno == E2BIG) continue;
    size_t skip = onBad(out, std::string_view(src, left));
    // The handler may ask for more than remains, and left is unsigned, so an unchecked subtraction
    // would wrap.
    if (skip > left) skip = left;
    src += skip;
    left -= skip;
  }
  ::iconv_close(cd);
  return true;
}

bool Decode(const Page& p, std::string_view s, std::u16string* out) {
  switch (p.kind) {
    case Kind::SingleByte:
      for (unsigned char b : s) *out += b < 0x80 ? char16_t(b) : p.high[b - 0x80];
      return true;
    case Kind::Utf8:
      return DecodeUtf8(s, out);
    case Kind::Iconv: {
      bool valid = true;
      std::string bytes;
      RunIconv(p.iconvName, "UTF-16LE", s, &bytes, [&](std::string* o, std::string_view) {
        valid = false;
        // U+FFFD in little-endian order, matching the UTF-16LE that iconv writes around it.
        // Skipping a single byte lets decoding resume at the very next one.
        o->append("\xFD\xFF", 2);
        return size_t(1);
      });
      // Joined low byte first, whatever the host's byte order.
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        *out += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
      return valid;
    }
  }
  return true;
}

// --- Wide to narrow --------------------------------------------------------------

void Encode(const Page& p, std::u16string_view s, char defaultChar, bool* usedDefault, std::string* out) {
  switch (p.kind) {
    case Kind::SingleByte:
      for (char16_t c : s) {
        if (c < 0x80) {
          *out += char(c);
          continue;
        }
        int b = -1;
        // Searches the high half backwards from character to byte: in page 437, U+00E9 is found at
        // index 2 and becomes byte 0x82.
        for (int i = 0; i < 128 && b < 0; ++i)
          if (p.high[i] == c) b = 0x80 + i;
        if (b < 0) {
          *usedDefault = true;
          *out += defaultChar;
        } else {
          *out += char(b);
        }
      }
      return;
    case Kind::Utf8:
      *out = plat::ToUtf8(s);  // lone surrogates become U+FFFD
      return;
    case Kind::Iconv: {
      std::string in;
      for (char16_t c : s) {
        in += char(c & 0xFF);
        in += char(c >> 8);
      }
      // A surrogate pair the page lacks is one character, so one default.
      RunIconv("UTF-16LE", p.iconvName, in, out, [&](std::string* o, std::string_view rest) {
        *usedDefault = true;
        *o += defaultChar;
        // In little-endian order the second byte of each unit tells a surrogate: 3D D8 00 DE has
        // D8 and DE there, so all four bytes are skipped. Otherwise one unit of two bytes is.
        bool pair = rest.size() >= 4 && (uint8_t(rest[1]) & 0xFC) == 0xD8 && (uint8_t(rest[3]) & 0xFC) == 0xDC;
        return size_t(pair ? 4 : 2);
      });
      return;
    }
  }
}

// Half-open ranges: buffers that merely touch end to start do not overlap.
bool Overlap(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y + bBytes && y < x + aBytes;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR dest,
                               int destChars) {
  if (!source || sourceBytes == 0 || destChars < 0 || (destChars > 0 && !dest)) return Fail(ERROR_INVALID_PARAMETER);
  // A negative length means NUL-terminated, and the terminator is converted and counted too: "ab"
  // with -1 returns 3 on page 1252.
  size_t n = sourceBytes < 0 ? std::strlen(source) + 1 : size_t(sourceBytes);
  if (destChars > 0 && Overlap(source, n, dest, size_t(destChars) * sizeof(WCHAR)))
    return Fail(ERROR_INVALID_PARAMETER);
  Page page;
  if (!Resolve(codePage, &page)) return Fail(ERROR_INVALID_PARAMETER);
  DWORD allowed = IsUnicodePage(page) ? MB_ERR_INVALID_CHARS
                                      : (MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS);
  if ((flags & ~allowed) || ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) return Fail(ERROR_INVALID_FLAGS);
  std::u16string out;
  // Decode always puts in replacements; invalid input is an error only when the caller asked for
  // that.
  if (!Decode(page, std::string_view(source, n), &out) && (flags & MB_ERR_INVALID_CHARS))
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  // A size query comes after the full conversion, so the count is exact and invalid input has
  // already been reported.
  if (destChars == 0) return int(out.size());
  // Checked before copying, so a buffer that is too small is left untouched.
  if (out.size() > size_t(destChars)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(dest, out.data(), out.size() * sizeof(WCHAR));
  return int(out.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceChars, LPSTR dest, int destBytes,
                               LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!source || sourceChars == 0 || destBytes < 0 || (destBytes > 0 && !dest)) return Fail(ERROR_INVALID_PARAMETER);
  size_t n = sourceChars < 0 ? plat::WideLength(source) + 1 : size_t(sourceChars);
  if (destBytes > 0 && Overlap(source, n * sizeof(WCHAR), dest, size_t(destBytes)))
    return Fail(ERROR_INVALID_PARAMETER);
  Page page;
  if (!Resolve(codePage, &page)) return Fail(ERROR_INVALID_PARAMETER);
  if (IsUnicodePage(page)) {
    if (flags) return Fail(ERROR_INVALID_FLAGS);
    // Unicode pages refuse the default-character arguments even when no character would need them.
    if (defaultChar || usedDefaultChar) return Fail(ERROR_INVALID_PARAMETER);
  } else if (flags & ~DWORD(WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS)) {
    return Fail(ERROR_INVALID_FLAGS);
  }
  bool used = false;
  std::string out;
  Encode(page, std::u16string_view(source, n), defaultChar ? defaultChar[0] : '?', &used, &out);
  // Set before the size checks, so a size query or a buffer that is too small still reports it.
  if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  if (destBytes == 0) return int(out.size());
  if (out.size() > size_t(destBytes)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(dest, out.data(), out.size());
  return int(out.size());
}

UINT WINAPI GetACP(void) { return MachineAnsiPage(); }
UINT WINAPI GetOEMCP(void) { return kOemCodePage; }
