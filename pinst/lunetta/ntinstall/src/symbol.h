// Symbols: named, typed values in one process-wide table that every text of
// the install refers to as $(NAME).
//
// The table is a search tree of CSymbol, ordered and matched by name without
// regard to case; its root is the first symbol made (OWNNAME). All access
// holds the engine lock, so display threads may store and look up symbols
// while the main thread runs; symbols are never removed during a run, so a
// found symbol stays valid, but its value is read through these calls only.
#pragma once

#include <vector>

#include "element.h"
#include "expandable.h"
#include "installobject.h"

class CCfgFile;

// The symbol types, compared without regard to case.
inline constexpr char16_t kSymbolString[] = u"string";
inline constexpr char16_t kSymbolNumber[] = u"number";
inline constexpr char16_t kSymbolHex[] = u"hex";
inline constexpr char16_t kSymbolBool[] = u"bool";
inline constexpr char16_t kSymbolMultiString[] = u"multistring";
inline constexpr char16_t kSymbolBinary[] = u"binary";
inline constexpr char16_t kSymbolResource[] = u"resource";
// Only as the expected type of a lookup: every type.
inline constexpr char16_t kSymbolAny[] = u"any";
// A value that keeps the symbol's existing value.
inline constexpr char16_t kCurrentValue[] = u"*current value*";

class CSymbol : public virtual CSBinaryTree, public virtual CInstallObject {
 public:
  CSymbol(WView name, WView value, WView type, WView library);

  WView Name() const { return Section(); }
  CExpandableString& Value() { return value_; }
  CExpandableString& Library() { return library_; }

  int ReadFromCfg(CCfgFile& script) override;
  // Appends the symbol line (expanded value and library) to the parent's
  // section of the uninstall script as its next numbered entry.
  int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent) override;
  int Do() override { return 1; }
  // In order: first subtree, this symbol, second subtree.
  int Accept(CSVisitor& visitor) override;
  int Trace() override;
  using CSBinaryTree::FindOrInsert;

 private:
  CExpandableString value_;
  CExpandableString library_;
};

CSymbol* GetSymbolTable();
// Sets the table once; a second call keeps the first.
void SetSymbolTable(CSymbol* root);
// Frees every symbol (kind-2 delete walk) and forgets the table.
void DeleteSymbolTable();
// Walks the whole table under the lock (a kind-3 trace visits each symbol
// once, in name order); 1 for an empty table.
int WalkSymbolTable(CSVisitor& visitor);

// Stores name = value of type; with overwrite an existing symbol of the same
// type takes the value. Fails (message 175) for an existing name of another
// type and (message 169) for "*current value*" on a new name.
bool StoreSymbol(WView name, WView value, WView type, bool overwrite, CSymbol** stored = nullptr);
void UpdateSymbol(CSymbol* symbol, WView name, WView value, WView type);
// Any type; a missing name fails without a message.
bool LookupSymbol(WView name, CSymbol** found);
// The expanded value of any type; a resource symbol is loaded first.
bool ResolveSymbol(WView name, WString& value);
// text holds the name on entry and the value on success; the type must match
// unless it is "any".
bool GetSymbolValue(WString& text, WView type, bool expand);
bool GetRawSymbolValue(WView name, WView type, WString& value);
bool GetBoolSymbol(WView name, bool& flag);
// type "number" or "hex" (message 170 for another requested type).
bool GetNumberSymbol(WView name, uint32_t& value, WView type);
class CMultiString;
bool GetMultiStringSymbol(WView name, CMultiString& list);
// Loads the string of a "resource" symbol from its library (message 135 when
// the library does not load); the symbol becomes a "string" symbol.
bool ResolveResourceSymbol(CSymbol* symbol);
// The type of a symbol, under the lock.
WString SymbolType(CSymbol* symbol);

// SEP NAME [SEP VALUE [SEP TYPE [SEP LIBRARY]]]; stored without overwrite.
bool ParseSymbolLine(WView line, CSymbol** stored = nullptr);
// Keys "0", "1", ... of the section until the first empty value or failing
// line; every stored or found symbol is appended to list.
bool LoadSymbolSection(WView section, CCfgFile& script, std::vector<CSymbol*>& list);
