// The communication-port calls on a device handle, and mode strings.
#include <cstdlib>
#include <string>
#include <vector>

#include <nt/parport.h>
#include <plat/device.h>
#include <plat/kobject.h>
#include <plat/text.h>

using namespace plat;

namespace {

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// Changes ASCII letters only, independent of the locale, and leaves the other bytes of UTF-8 text
// as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool Number(const std::string& s, DWORD* out) {
  // Nine digits at most keep the value, up to 999999999, within a DWORD, so strtoul needs no
  // overflow check; a sign or blank fails the digit test.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  *out = DWORD(std::strtoul(s.c_str(), nullptr, 10));
  return true;
}

bool Parity(const std::string& s, BYTE* out) {
  // The position is the DCB parity value: n is 0 (NOPARITY), o 1, e 2, m 3 and s 4 (SPACEPARITY),
  // so the order of the letters must stay.
  static const char kLetters[] = "noems";
  if (s.size() != 1) return false;
  for (BYTE i = 0; i < 5; ++i)
    if (s[0] == kLetters[i]) {
      *out = i;
      return true;
    }
  return false;
}

bool Stop(const std::string& s, BYTE* out) {
  if (s == "1") *out = ONESTOPBIT;
  else if (s == "1.5") *out = ONE5STOPBITS;
  else if (s == "2") *out = TWOSTOPBITS;
  else return false;
  return true;
}

bool DataBits(const std::string& s, BYTE* out) {
  DWORD n = 0;
  if (!Number(s, &n) || n < 5 || n > 8) return false;
  *out = BYTE(n);
  return true;
}

// Empty pieces are kept and there is at least one: "9600,,8" gives "9600", "" and "8", and an
// empty string gives one empty piece. ParseMode relies on this for fields[0] and for skipped
// fields.
std::vector<std::string> Split(const std::string& s, const std::string& separators) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (separators.find(c) != std::string::npos) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "9600,n,8,1" (later fields may be left out) or "baud=9600 parity=n ...".
bool ParseMode(const std::string& text, DCB* dcb) {
  // Works on a copy, so a bad field leaves the caller's DCB untouched, and settings the text does
  // not name keep the values the caller passed in.
  DCB d = *dcb;
  const std::string s = Lower(Trim(text));
  if (s.empty()) return false;
  if (s.find('=') != std::string::npos) {
    for (const std::string& item : Split(s, " \t")) {
      // Two blanks in a row make an empty item, which is skipped. Blanks around the equals sign
      // are not accepted: "baud = 9600" yields the item "baud", which has no sign and fails.
      if (item.empty()) continue;
      size_t eq = item.find('=');
      if (eq == std::string::npos) return false;
      const std::string key = item.substr(0, eq), value = item.substr(eq + 1);
      bool ok = key == "baud"     ? Number(value, &d.BaudRate)
                : key == "parity" ? Parity(value, &d.Parity)
                : key == "data"   ? DataBits(value, &d.ByteSize)
                : key == "stop"   ? Stop(value, &d.StopBits)
                                  : false;
      if (!ok) return false;
    }
  } else {
    auto fields = Split(s, ",");
    if (fields.size() > 4) return false;
    for (auto& f : fields) f = Trim(f);
    if (!Number(fields[0], &d.BaudRate)) return false;
    // An empty field keeps the old value: "9600,,7" changes the rate and the data bits but not the
    // parity.
    if (fields.size() > 1 && !fields[1].empty() && !Parity(fields[1], &d.Parity)) return false;
    if (fields.size() > 2 && !fields[2].empty() && !DataBits(fields[2], &d.ByteSize)) return false;
    if (fields.size() > 3 && !fields[3].empty() && !Stop(fields[3], &d.StopBits)) return false;
  }
  // The flag follows the final parity, including one kept from the caller's DCB.
  if (d.Parity == NOPARITY)
    d.fFlags &= ~DWORD(DCB_FLAG_PARITY);
  else
    d.fFlags |= DCB_FLAG_PARITY;
  d.fFlags |= DCB_FLAG_BINARY;
  *dcb = d;
  return true;
}

}  // namespace

BOOL WINAPI GetCommState(HANDLE h, LPDCB dcb) {
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  auto dev = LookupHandleAs<Device>(h, KKind::Device);
  if (!dev) return FALSE;
  DWORD e = dev->GetState(dcb);
  return e ? Fail(e) : TRUE;
}

BOOL WINAPI SetCommState(HANDLE h, LPDCB dcb) {
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  auto dev = LookupHandleAs<Device>(h, KKind::Device);
  if (!dev) return FALSE;
  DWORD e = dev->SetState(*dcb);
  return e ? Fail(e) : TRUE;
}

BOOL WINAPI BuildCommDCBW(LPCWSTR mode, LPDCB dcb) {
  if (!mode || !dcb) return Fail(ERROR_INVALID_PARAMETER);
  return ParseMode(ToUtf8(WideView(mode)), dcb) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
}

BOOL WINAPI BuildCommDCBA(LPCSTR mode, LPDCB dcb) {
  if (!mode || !dcb) return Fail(ERROR_INVALID_PARAMETER);
  return ParseMode(mode, dcb) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
}

// Does not ask the printer: a valid handle reports no errors and empty queues, and either output
// may be null.
BOOL WINAPI ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT status) {
  auto dev = LookupHandleAs<Device>(h, KKind::Device);
  if (!dev) return FALSE;
  if (errors) *errors = 0;
  if (status) *status = COMSTAT{};
  return TRUE;
}
