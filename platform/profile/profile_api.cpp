// The profile calls: argument rules, defaults, and the documented way
// results are cut to the caller's buffer.
#include <nt/profile.h>
#include <plat/text.h>

#include "ini_store.h"

namespace {

using plat::ini::Entry;
using plat::ini::Place;

bool Blank(char16_t c) { return c == u' ' || c == u'\t'; }

// One pair of surrounding quotes goes.
std::u16string Unquote(std::u16string_view v) {
  // The size test keeps a lone quote from counting as both ends of a pair. Only the outer pair
  // goes: ''x'' becomes 'x', and a text with a quote at one end stays whole.
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::u16string(v);
}

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

// What a read gives before it is cut to the buffer: one string, or a list
// of names.
struct Result {
  bool list = false;
  std::u16string text;
  std::vector<std::u16string> items;
};

// Copies a value: cut to size-1 characters (returning size-1) when it does
// not fit. Or a list: each item with its NUL, then one more; cut, the buffer
// ends in two NULs and the result is size-2.
template <typename C, typename S>
DWORD CopyOut(bool list, const S& text, const std::vector<S>& items, C* buffer, DWORD size) {
  // size counts characters of type C including the terminator, so zero leaves no room even for a
  // NUL.
  if (!buffer || size == 0) return 0;
  if (!list) {
    size_t n = text.size();
    // A text of exactly size characters is cut too, since its NUL needs a place: abcd with size 4
    // is stored as abc and returns 3, while abc fits and also returns 3. Only the last error tells
    // the two apart.
    bool cut = n >= size;
    if (cut) n = size - 1;
    for (size_t i = 0; i < n; ++i) buffer[i] = C(text[i]);
    buffer[n] = 0;
    SetLastError(cut ? ERROR_MORE_DATA : ERROR_SUCCESS);
    return DWORD(n);
  }
  // The list is joined first so that one length test covers it. Items ab and c make 5 characters
  // with their NULs and need a buffer of 6, for a result of 5. With size 5, the first 3 characters
  // are copied, two NULs follow, and the result is 3.
  S all;
  for (auto& s : items) {
    all += s;
    all += C(0);
  }
  if (all.size() + 1 <= size) {
    for (size_t i = 0; i < all.size(); ++i) buffer[i] = all[i];
    buffer[all.size()] = 0;
    // An empty list has no item NUL to pair with the final one, so a second is written when there
    // is room, to give the usual double ending.
    if (all.empty() && size >= 2) buffer[1] = 0;
    return all.empty() ? 0 : DWORD(all.size());
  }
  // Without this case size - 2 would wrap around for a buffer of one character, and the loop below
  // would run far past its end.
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  for (size_t i = 0; i < size - 2; ++i) buffer[i] = all[i];
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  SetLastError(ERROR_MORE_DATA);
  return size - 2;
}

// The read behind GetPrivateProfileString: null section lists the sections,
// null key the section's keys, else the value or the default.
void Read(const WCHAR* section, const WCHAR* key, const WCHAR* def, const WCHAR* file, Result* r) {
  // An error from Locate is carried along in e: the store is then not asked, a list stays empty
  // and a single value falls back to the default. The outcome is handed to the callers through the
  // last error, as there is no return value.
  Place place;
  DWORD e = plat::ini::Locate(file, &place);
  if (!section) {
    r->list = true;
    if (!e) e = plat::ini::GetSections(place, &r->items);
  } else if (!key) {
    r->list = true;
    if (!e) e = plat::ini::GetKeys(place, plat::WideView(section), &r->items);
  } else {
    bool found = false;
    if (!e) e = plat::ini::GetValue(place, plat::WideView(section), plat::WideView(key), &r->text, &found);
    // A stored value loses its surrounding quotes, whereas a default keeps them and loses only its
    // trailing blanks.
    if (found) {
      r->text = Unquote(r->text);
    } else {
      std::u16string_view d = plat::WideView(def);
      while (!d.empty() && Blank(d.back())) d.remove_suffix(1);
      r->text = std::u16string(d);
      // A missing key is reported as such only when no earlier error explains the default.
      if (!e) e = ERROR_FILE_NOT_FOUND;
    }
  }
  SetLastError(e);
}

// Reads an optional sign, then hex digits after 0x or else decimal digits, and stops at the first
// other character: 12ab gives 12 and 0x1F gives 31. The default stands in only for an empty text,
// so a text without leading digits, such as abc, gives 0. Leading blanks are not skipped. Large
// numbers wrap modulo 2^32.
UINT ParseInt(std::u16string_view s, INT def) {
  if (s.empty()) return UINT(def);
  size_t i = 0;
  bool negative = false;
  if (s[i] == u'-' || s[i] == u'+') negative = s[i++] == u'-';
  uint32_t v = 0;
  if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    for (i += 2; i < s.size(); ++i) {
      char16_t c = s[i];
      int d = c >= u'0' && c <= u'9'   ? c - u'0'
              : c >= u'a' && c <= u'f' ? c - u'a' + 10
              : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                       : -1;
      if (d < 0) break;
      v = v * 16 + uint32_t(d);
    }
  } else {
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = v * 10 + uint32_t(s[i] - u'0');
  }
  // Negation is done unsigned, where wrapping is well defined: -5 returns 0xFFFFFFFB, which a
  // caller that casts to INT sees as -5 again.
  return negative ? UINT(0u - v) : UINT(v);
}

UINT ReadInt(const WCHAR* section, const WCHAR* key, INT def, const WCHAR* file) {
  // Read would take a null section or key as a request to list names, so the default is returned
  // before that.
  if (!section || !key) return UINT(def);
  Result r;
  // No default is passed on, because def is a number and is applied by ParseInt once the text
  // turns out empty. An empty stored value therefore gives def too.
  Read(section, key, nullptr, file, &r);
  return ParseInt(r.text, def);
}

BOOL Done(DWORD e) {
  SetLastError(e);
  return e ? FALSE : TRUE;
}

std::u16string Wide(const char* s) { return plat::AnsiToWide(s); }
// The choice rests on the original pointer, not on the converted text, because null and empty mean
// different things to Read. The result points into w, which must outlive its use.
const WCHAR* OrNull(const char* a, const std::u16string& w) { return a ? w.c_str() : nullptr; }

}  // namespace

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                                      LPCWSTR file) {
  if (!buffer || size == 0) return 0;
  Result r;
  Read(section, key, defaultValue, file, &r);
  // CopyOut may overwrite the last error, so Read's outcome is saved before it and put back unless
  // the result was cut. A default that is cut thus reports ERROR_MORE_DATA and not
  // ERROR_FILE_NOT_FOUND.
  DWORD e = GetLastError();
  DWORD n = CopyOut(r.list, r.text, r.items, buffer, size);
  if (GetLastError() != ERROR_MORE_DATA) SetLastError(e);
  return n;
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR file) {
  if (!buffer || size == 0) return 0;
  // The converted strings live in locals because the pointers given to Read refer to their
  // storage.
  std::u16string s = section ? Wide(section) : u"", k = key ? Wide(key) : u"",
                 d = defaultValue ? Wide(defaultValue) : u"", f = file ? Wide(file) : u"";
  Result r;
  Read(OrNull(section, s), OrNull(key, k), OrNull(defaultValue, d), OrNull(file, f), &r);
  DWORD e = GetLastError();
  // Conversion comes before the cut, so size and the returned length count ANSI bytes and not
  // UTF-16 units.
  std::string text = plat::WideToAnsi(r.text);
  std::vector<std::string> items;
  for (auto& i : r.items) items.push_back(plat::WideToAnsi(i));
  DWORD n = CopyOut(r.list, text, items, buffer, size);
  if (GetLastError() != ERROR_MORE_DATA) SetLastError(e);
  return n;
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file) {
  return ReadInt(section, key, defaultValue, file);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
  std::u16string s = section ? Wide(section) : u"", k = key ? Wide(key) : u"", f = file ? Wide(file) : u"";
  return ReadInt(OrNull(section, s), OrNull(key, k), defaultValue, OrNull(file, f));
}

DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file) {
  if (!buffer || size == 0) return 0;
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    buffer[0] = 0;
    return 0;
  }
  Place place;
  std::vector<Entry> entries;
  DWORD e = plat::ini::Locate(file, &place);
  if (!e) e = plat::ini::GetEntries(place, plat::WideView(section), &entries);
  std::vector<std::u16string> items;
  // Entries go out as key=value lines, so one with an empty value still ends in the equals sign.
  for (auto& en : entries) items.push_back(en.key + u"=" + en.value);
  DWORD n = CopyOut(true, std::u16string(), items, buffer, size);
  if (GetLastError() != ERROR_MORE_DATA) SetLastError(e);
  return n;
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!section && !key && !value) return Done(ERROR_SUCCESS);  // flush: nothing is cached
  if (!section) return Done(ERROR_INVALID_PARAMETER);
  // A line break would end the line early and turn the rest into lines of
  // their own.
  if (value && HasLineBreak(plat::WideView(value))) return Done(ERROR_INVALID_PARAMETER);
  Place place;
  DWORD e = plat::ini::Locate(file, &place);
  if (e) return Done(e);
  std::u16string_view s = plat::WideView(section);
  // A null key deletes the whole section whatever value holds, so this test must come before the
  // one for a null value.
  if (!key) return Done(plat::ini::DeleteSection(place, s));
  if (!value) return Done(plat::ini::DeleteKey(place, s, plat::WideView(key)));
  return Done(plat::ini::SetValue(place, s, plat::WideView(key), plat::WideView(value)));
}

BOOL WINAPI WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR entries, LPCWSTR file) {
  if (!section) return Done(ERROR_INVALID_PARAMETER);
  Place place;
  DWORD e = plat::ini::Locate(file, &place);
  if (e) return Done(e);
  std::u16string_view s = plat::WideView(section);
  // Null entries delete the section, while an empty list goes on to ReplaceSection with no
  // entries.
  if (!entries) return Done(plat::ini::DeleteSection(place, s));
  std::vector<Entry> list;
  // The input is a run of NUL-terminated strings closed by an empty one. Each step skips a string
  // and its NUL, so the loop ends at the second of two NULs in a row.
  for (const WCHAR* p = entries; *p; p += plat::WideLength(p) + 1) {
    std::u16string_view line = plat::WideView(p);
    // All lines are checked before ReplaceSection is called, so a refused line leaves the stored
    // section as it was.
    if (HasLineBreak(line)) return Done(ERROR_INVALID_PARAMETER);
    // Only the first equals sign splits the line: "a = b=c" gives key a and value b=c.
    size_t eq = line.find(u'=');
    auto trim = [](std::u16string_view t) {
      while (!t.empty() && Blank(t.front())) t.remove_prefix(1);
      while (!t.empty() && Blank(t.back())) t.remove_suffix(1);
      return std::u16string(t);
    };
    if (eq == std::u16string_view::npos)
      list.push_back({trim(line), u""});
    else
      list.push_back({trim(line.substr(0, eq)), trim(line.substr(eq + 1))});
  }
  return Done(plat::ini::ReplaceSection(place, s, list));
}

DWORD WINAPI GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size) {
  // The bare name makes Locate look in the Windows directory, and a mapping for WIN.INI applies as
  // for any other file there.
  return GetPrivateProfileStringW(section, key, defaultValue, buffer, size, u"WIN.INI");
}

UINT WINAPI GetProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue) {
  return GetPrivateProfileIntW(section, key, defaultValue, u"WIN.INI");
}

BOOL WINAPI WriteProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value) {
  return WritePrivateProfileStringW(section, key, value, u"WIN.INI");
}
