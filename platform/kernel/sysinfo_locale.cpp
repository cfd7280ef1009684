// Locale answers: the machine's language and country, and a few languages
// the system may be asked about by LCID.
#include <cstdio>
#include <cstring>
#include <string>

#include <nt/sysinfo.h>
#include <plat/root.h>
#include <plat/text.h>

namespace {

// One row of fixed answers, looked up by id. The strings are literals, so pointers to a row or its
// text stay valid for the life of the program.
struct Language {
  LANGID id;
  const char16_t* name;     // SLANGUAGE
  const char16_t* english;  // SENGLANGUAGE
  const char16_t* abbrev;   // SABBREVLANGNAME
  const char16_t* native;   // SNATIVELANGNAME
  int country;              // IDEFAULTCOUNTRY
  int oemCodePage;
  const char16_t* list;
  const char16_t* decimal;
  const char16_t* thousand;
};

// The first row must stay US English, because Resolve falls back to it by position.
const Language kLanguages[] = {
    {0x0409, u"English (United States)", u"English", u"ENU", u"English", 1, 437, u",", u".", u","},
    {0x0809, u"English (United Kingdom)", u"English", u"ENG", u"English", 44, 850, u",", u".", u","},
    {0x0407, u"German (Germany)", u"German", u"DEU", u"Deutsch", 49, 850, u";", u",", u"."},
    {0x040C, u"French (France)", u"French", u"FRA", u"Fran\u00E7ais", 33, 850, u";", u",", u"\u00A0"},
    {0x0410, u"Italian (Italy)", u"Italian", u"ITA", u"Italiano", 39, 850, u";", u",", u"."},
    {0x0C0A, u"Spanish (Spain)", u"Spanish", u"ESN", u"Espa\u00F1ol", 34, 850, u";", u",", u"."},
    {0x0413, u"Dutch (Netherlands)", u"Dutch", u"NLD", u"Nederlands", 31, 850, u";", u",", u"."},
    {0x0416, u"Portuguese (Brazil)", u"Portuguese", u"PTB", u"Portugu\u00EAs", 55, 850, u";", u",", u"."},
    {0x041D, u"Swedish (Sweden)", u"Swedish", u"SVE", u"Svenska", 46, 850, u";", u",", u"\u00A0"},
};

const Language* Find(LANGID id) {
  for (const auto& l : kLanguages)
    if (l.id == id) return &l;
  return nullptr;
}

// Read from the settings on each call; US English when none is configured.
LANGID MachineLangID() { return LANGID(plat::machine::GetInt("LangID", 0x0409)); }

// The language and country that answer for an LCID; false for a locale the
// machine does not know. The machine's own LCID is its default locale, so
// its configured country answers whichever way it is named.
bool Resolve(LCID lcid, const Language** lang, int* country) {
  // Drops the sort order, so LCIDs that differ only in sorting get the same answers.
  LANGID id = LANGIDFROMLCID(lcid);
  // Covers LCID 0 as well as 0x0400 and 0x0800, the user and system defaults.
  bool neutral = PRIMARYLANGID(id) == LANG_NEUTRAL && SUBLANGID(id) <= SUBLANG_SYS_DEFAULT;
  if (neutral || id == MachineLangID()) {
    // An unlisted machine language answers with the US English data.
    *lang = Find(MachineLangID());
    if (!*lang) *lang = &kLanguages[0];
    *country = int(plat::machine::GetInt("Country", (*lang)->country));
    return true;
  }
  *lang = Find(id);
  // Only the machine's own locale has a fallback row; another unlisted language is refused.
  if (!*lang) return false;
  *country = (*lang)->country;
  return true;
}

// The format must take exactly one long. 32 characters hold a 64-bit value with its sign and
// terminator.
std::u16string Number(long n, const char* format = "%ld") {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, n);
  return plat::ToUtf16(buf);
}

// Expects a type already stripped of its option flags, since the cases compare whole values. An
// unsupported type returns false and leaves *out unchanged.
bool Answer(const Language& l, int country, LCTYPE type, std::u16string* out) {
  switch (type) {
    case LOCALE_ILANGUAGE:
    // Four hexadecimal digits with leading zeros and no prefix: 0x0409 gives "0409" and 0x0C0A
    // gives "0c0a".
    case LOCALE_IDEFAULTLANGUAGE: *out = Number(l.id, "%04lx"); return true;
    case LOCALE_SLANGUAGE: *out = l.name; return true;
    case LOCALE_SENGLANGUAGE: *out = l.english; return true;
    case LOCALE_SABBREVLANGNAME: *out = l.abbrev; return true;
    case LOCALE_SNATIVELANGNAME: *out = l.native; return true;
    // This is the country from Resolve, which the settings can override; the default country in
    // the next case comes from the language's row.
    case LOCALE_ICOUNTRY: *out = Number(country); return true;
    case LOCALE_IDEFAULTCOUNTRY: *out = Number(l.country); return true;
    case LOCALE_IDEFAULTCODEPAGE: *out = Number(l.oemCodePage); return true;
    case LOCALE_IDEFAULTANSICODEPAGE: *out = u"1252"; return true;
    // "1" means US measure and "0" metric. It follows the resolved country, so a US English
    // machine with Country set to 44 answers "0".
    case LOCALE_IMEASURE: *out = country == 1 ? u"1" : u"0"; return true;
    case LOCALE_SLIST: *out = l.list; return true;
    case LOCALE_SDECIMAL: *out = l.decimal; return true;
    case LOCALE_STHOUSAND: *out = l.thousand; return true;
    default: return false;
  }
}

// The shared part of both forms: the answer's text, or 0 with the error set.
bool Lookup(LCID lcid, LCTYPE type, int cch, bool hasBuffer, std::u16string* out) {
  // A cch of 0 asks for the length and needs no buffer; a positive one does.
  if (cch < 0 || (cch > 0 && !hasBuffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const Language* lang = nullptr;
  int country = 0;
  // The locale is checked before the type, so when both are unknown the caller sees
  // ERROR_INVALID_PARAMETER.
  if (!Resolve(lcid, &lang, &country)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The option flags are removed before the comparison and have no other effect on the answer.
  if (!Answer(*lang, country, type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP), out)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  return true;
}

template <typename Ch>
int Deliver(const std::basic_string<Ch>& text, Ch* data, int cch) {
  int need = int(text.size()) + 1;
  // A length query counts the terminator, as does a successful copy: "ENU" gives 4 both times.
  if (cch == 0) return need;
  // A short buffer is left untouched and the call returns 0; no partial text is written.
  if (cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, text.c_str(), size_t(need) * sizeof(Ch));
  return need;
}

}  // namespace

int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int cch) {
  std::u16string text;
  if (!Lookup(locale, type, cch, data != nullptr, &text)) return 0;
  return Deliver(text, data, cch);
}

int WINAPI GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int cch) {
  std::u16string text;
  if (!Lookup(locale, type, cch, data != nullptr, &text)) return 0;
  // Narrowed before Deliver, so cch and the result count bytes in the machine's code page.
  return Deliver(plat::WideToAnsi(text), data, cch);
}

LANGID WINAPI GetSystemDefaultLangID(void) { return MachineLangID(); }
LANGID WINAPI GetUserDefaultLangID(void) { return MachineLangID(); }
// SORT_DEFAULT is 0, so the LCID has the same number as the language id, and passing it to
// GetLocaleInfo takes the machine branch of Resolve.
LCID WINAPI GetSystemDefaultLCID(void) { return MAKELCID(MachineLangID(), SORT_DEFAULT); }
LCID WINAPI GetUserDefaultLCID(void) { return MAKELCID(MachineLangID(), SORT_DEFAULT); }
