/*
 * Keeps the install's symbols, named values with a type, in one tree shared by the process.
 * SetSymbolTable must supply the root before symbols can be stored or loaded; without it, lookups
 * fail. Script lines pass through LoadSymbolSection and ParseSymbolLine to StoreSymbol, while the
 * typed getters read through GetSymbolValue and LookupSymbol. Functions that touch the table take
 * CEngineLock and call one another while holding it, so the lock must allow nesting on one thread.
 */
#include "symbol.h"

#include <cssystem.h>

#include "cfgfile.h"
#include "engine_lock.h"
#include "errors.h"
#include "log.h"
#include "message.h"
#include "multistring.h"
#include "symbolcomparevisitor.h"

namespace {

constexpr char16_t kSource[] = u"symbol";

// Returns a reference to the root pointer, so callers can set and clear it as well as read it.
// Hold the engine lock while using it.
CSymbol*& Table() {
  static CSymbol* table = nullptr;
  return table;
}

bool TrueText(WView text) { return EqualNoCase(text, u"T") || EqualNoCase(text, u"TRUE"); }

}  // namespace

CSymbol::CSymbol(WView name, WView value, WView type, WView library)
    : CInstallObject(name, type, false), value_(value), library_(library) {}

int CSymbol::ReadFromCfg(CCfgFile&) { return 1; }

// Writes the symbol as the next indexed key of the parent's section, in the form ParseSymbolLine
// reads. With "|" as separator, a symbol Dir of type String and value C:\x becomes
// "|Dir|C:\x|String"; a resource symbol gets its library as a fourth field.
int CSymbol::WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) {
  if (!parent) return 0;
  const WString parentSection(parent->Section());
  int32_t n = uninstall.AppendIndex(parentSection);
  if (n < 0) return ReportError(0, __LINE__, kSource, kMsgSymbolNoIndex, parentSection);
  WString name, value, type, library;
  {
    // The lock covers just the copying of the fields; the script is written from the copies after
    // it is released.
    CEngineLock lock;
    name = WString(Name());
    value = value_.Get(true);
    type = Type();
    if (EqualNoCase(type, kSymbolResource)) library = library_.Get(true);
  }
  const bool withLibrary = EqualNoCase(type, kSymbolResource);
  // The separator is chosen from the joined text of the fields, since one that occurs inside a
  // field would split the line wrongly when read back.
  const char16_t sep = ChooseSeparator(name + value + type + library);
  WString line;
  line += sep;
  line += name;
  line += sep;
  line += value;
  line += sep;
  line += type;
  if (withLibrary) {
    line += sep;
    line += library;
  }
  return uninstall.WriteIndexedKey(parentSection, n, line);
}

int CSymbol::Accept(CSVisitor& visitor) { return CSBinaryTree::Accept(visitor); }

int CSymbol::Trace() {
  CEngineLock lock;
  return LogLine(GetLog(), u"Symbol %s = %s %s\n", Name(), value_.Raw(), Type());
}

CSymbol* GetSymbolTable() {
  CEngineLock lock;
  return Table();
}

void SetSymbolTable(CSymbol* root) {
  CEngineLock lock;
  // The first root stays; a later one is ignored and remains the caller's.
  if (!Table()) Table() = root;
}

void DeleteSymbolTable() {
  CEngineLock lock;
  if (CSymbol* root = Table()) {
    // Cleared before the nodes are freed, so a lookup during the walk finds no table instead of a
    // dying one.
    Table() = nullptr;
    CDeleteVisitor freeAll(kVisitLeave);
    root->Accept(freeAll);
  }
}

int WalkSymbolTable(CSVisitor& visitor) {
  CEngineLock lock;
  // No table counts as a completed walk.
  return Table() ? Table()->Accept(visitor) : 1;
}

// Adds a symbol or finds the one that has the name, and returns it through stored if the caller
// wants it. Fails without a table; stored is then null.
bool StoreSymbol(WView name, WView value, WView type, bool overwrite, CSymbol** stored) {
  CEngineLock lock;
  if (stored) *stored = nullptr;
  CSymbol* table = Table();
  if (!table) return false;
  // kCurrentValue asks to keep what is there, so it cancels overwriting.
  if (EqualNoCase(value, kCurrentValue)) overwrite = false;
  CSymbolCompareVisitor search(name, value, type, overwrite);
  int r = table->FindOrInsert(search, &search);
  if (!r || !search.Found()) return false;
  if (stored) *stored = search.Found();
  return true;
}

// Changes a symbol in place, provided it still bears the given name. Nothing is written when the
// type is identical and the value differs at most in letter case.
void UpdateSymbol(CSymbol* symbol, WView name, WView value, WView type) {
  if (!symbol) return;
  CEngineLock lock;
  if (!EqualNoCase(symbol->Name(), name)) return;
  if (EqualNoCase(symbol->Value().Raw(), value) && symbol->Type() == type) return;
  symbol->Value().Set(value);
  symbol->SetType(type);
}

bool LookupSymbol(WView name, CSymbol** found) {
  CEngineLock lock;
  *found = nullptr;
  CSymbol* table = Table();
  if (!table) return false;
  CSymbolCompareVisitor search(name, u"", kSymbolAny, false);
  if (!table->FindOrInsert(search, nullptr)) return false;
  *found = search.Found();
  return *found != nullptr;
}

// Gives the expanded value. A resource symbol is first replaced by its loaded text, which also
// makes it a string symbol, so the library is loaded just once.
bool ResolveSymbol(WView name, WString& value) {
  CEngineLock lock;
  CSymbol* symbol = nullptr;
  if (!LookupSymbol(name, &symbol)) return false;
  if (EqualNoCase(symbol->Type(), kSymbolResource) && !ResolveResourceSymbol(symbol)) return false;
  value = symbol->Value().Get(true);
  return true;
}

WString SymbolType(CSymbol* symbol) {
  CEngineLock lock;
  return symbol->Type();
}

// On entry text holds the symbol's name, on success its value. On failure it still holds the name.
// A type other than kSymbolAny must match the symbol's.
bool GetSymbolValue(WString& text, WView type, bool expand) {
  CEngineLock lock;
  CSymbol* symbol = nullptr;
  if (!LookupSymbol(text, &symbol)) return false;
  if (!EqualNoCase(type, kSymbolAny) && !EqualNoCase(symbol->Type(), type)) return false;
  text = symbol->Value().Get(expand);
  return true;
}

bool GetRawSymbolValue(WView name, WView type, WString& value) {
  // Working on a copy leaves value untouched when the symbol is missing or of another type.
  WString text(name);
  if (!GetSymbolValue(text, type, false)) return false;
  value = std::move(text);
  return true;
}

// The result says whether a boolean symbol was found; flag holds its value. T and TRUE in either
// case give true, other text gives false.
bool GetBoolSymbol(WView name, bool& flag) {
  WString text(name);
  if (!GetSymbolValue(text, kSymbolBool, true)) return false;
  flag = TrueText(text);
  return true;
}

bool GetNumberSymbol(WView name, uint32_t& value, WView type) {
  const bool hex = EqualNoCase(type, kSymbolHex);
  if (!hex && !EqualNoCase(type, kSymbolNumber)) {
    // Stored before the report, so the two symbols describe the refused request by the time the
    // message is made.
    StoreSymbol(u"CurrentName", name, kSymbolString, true);
    StoreSymbol(u"CurrentType", type, kSymbolString, true);
    return ReportError(0, __LINE__, kSource, kMsgNotANumberType) != 0;
  }
  WString text(name);
  if (!GetSymbolValue(text, type, true)) return false;
  // The requested type sets the base: the text 10 gives 16 as kSymbolHex and 10 as kSymbolNumber.
  value = hex ? HexValue(text) : uint32_t(DecimalValue(text));
  return true;
}

bool GetMultiStringSymbol(WView name, CMultiString& list) {
  WString text(name);
  if (!GetSymbolValue(text, kSymbolMultiString, true)) return false;
  // An empty value has an empty separator, which gives one empty item.
  const WView all(text);
  // The value's first character is its separator: ";a;b" gives "a" and "b", and "a;b" would be
  // split at the letter a.
  const WView separator = all.substr(0, all.empty() ? 0 : 1);
  std::vector<WString> items;
  Split(all.substr(separator.size()), separator, items);
  // An empty item is reported and left out; the others are still added.
  for (auto& item : items) list.Add(item);
  return true;
}

// Replaces a resource symbol's value, the number of a string in its library, by the string itself.
// If the library can't be loaded, the symbol keeps its type and number, so a later call tries
// again.
bool ResolveResourceSymbol(CSymbol* symbol) {
  CEngineLock lock;
  const WString library = symbol->Library().Get(true);
  ULONG module = 0;
  if (CSLoadLibrary(library.c_str(), &module) != 0) {
    ReportError(0, __LINE__, kSource, kMsgLibraryNotLoaded, library);
    return false;
  }
  WString text = LoadWholeString(module, uint32_t(DecimalValue(symbol->Value().Get(true))));
  // The text is already a copy of its own, so the library can go before the symbol is updated.
  CSFreeLibrary(module);
  symbol->Value().Set(text);
  symbol->SetType(kSymbolString);
  return true;
}

// Reads a line of up to four fields: name, value, type and library. The first character is the
// separator, so "|Dir|C:\x" gives the name Dir and the value C:\x, with the type defaulting to
// kSymbolString.
bool ParseSymbolLine(WView line, CSymbol** stored) {
  if (stored) *stored = nullptr;
  if (line.empty()) return ReportError(0, __LINE__, kSource, kMsgBadSymbolLine, line) != 0;
  std::vector<WString> fields;
  Split(line.substr(1), line.substr(0, 1), fields);
  if (fields.size() > 4) return ReportError(0, __LINE__, kSource, kMsgBadSymbolLine, line) != 0;
  const WString name = TrimLeft(fields[0]);
  const WString value = fields.size() > 1 ? fields[1] : WString();
  const WString type = fields.size() > 2 ? TrimRight(fields[2]) : WString(kSymbolString);
  // A library makes sense only for a resource symbol, so a fourth field with another type is an
  // error.
  if (fields.size() > 3 && !EqualNoCase(type, kSymbolResource))
    return ReportError(0, __LINE__, kSource, kMsgBadSymbolLine, line) != 0;
  CSymbol* symbol = nullptr;
  if (!StoreSymbol(name, value, type, false, &symbol)) return false;
  if (fields.size() > 3) symbol->Library().Set(fields[3]);
  if (stored) *stored = symbol;
  return true;
}

// Reads keys 0, 1, 2 and so on until one is missing or empty; after a gap at 2, key 3 is not read.
// A bad line ends the load with false, but the symbols before it stay in the table and in list.
// The pointers in list belong to the table and end with DeleteSymbolTable.
bool LoadSymbolSection(WView section, CCfgFile& script, std::vector<CSymbol*>& list) {
  if (!GetSymbolTable()) return ReportError(0, __LINE__, kSource, kMsgNoSymbolTable) != 0;
  for (int32_t n = 0;; ++n) {
    WString line;
    script.ReadIndexedKey(section, n, line, u"");
    if (line.empty()) return true;
    CSymbol* symbol = nullptr;
    if (!ParseSymbolLine(line, &symbol)) return false;
    list.push_back(symbol);
  }
}
