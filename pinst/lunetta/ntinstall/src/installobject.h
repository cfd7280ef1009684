// Install objects: every section of an install script becomes one. A run
// visitor loads each object's symbol group, runs it and, in an install run,
// writes its uninstall record once it and everything below it finished; a
// failure climbs to the nearest optional object.
#pragma once

#include <cstdint>
#include <memory>
#include <stack>
#include <vector>

#include "element.h"
#include "expandable.h"

class CCfgFile;
class CSymbol;

// Uninstall modes (key Uninstallable).
enum UninstallMode : int32_t {
  kUninstallOptional = -1,
  kUninstallNo = 0,
  kUninstallRequired = 1,
  kUninstallFollowsParent = 2,
};

// Object states.
enum ObjectStatus : int32_t {
  kStatusNotRun = -1,
  kStatusFailed = 0,
  kStatusSucceeded = 1,
};

// The type that marks a symbol-group section.
inline constexpr char16_t kTypeSymbols[] = u"Symbols";

class CInstallObject : public virtual CSElement {
 public:
  // Registers the object unless one with exactly this section and type is
  // registered already.
  CInstallObject(WView section, WView type, bool optional);
  ~CInstallObject() override;
  CInstallObject(const CInstallObject&) = delete;
  CInstallObject& operator=(const CInstallObject&) = delete;

  // Reads the common keys Uninstallable and Symbols.
  virtual int ReadFromCfg(CCfgFile& script);
  // Links this object into its parent's section and writes its symbol group.
  virtual int WriteUninstall(CCfgFile& uninstall, CInstallObject* parent);
  virtual int Do() { return 1; }
  virtual int IsUninstallOptional() { return uninstallMode_ == kUninstallOptional; }
  int Trace() override;

  // Follows Parent becomes the parent's mode (Optional without a parent).
  int32_t ResolveInheritance(CInstallObject* parent);
  // Creates the copy list of `section` (the file actions' CopyFilesAction),
  // owns it and runs it after Do.
  int AttachCopyFilesAction(CCfgFile& script, WView section);
  // The action tail: its own keys are written; then, unless the section is
  // still empty and there is no symbol group, the base record and Type.
  int WriteUninstallRecord(CCfgFile& uninstall, CInstallObject* parent, WView type);

  WView Section() const { return section_; }
  WString Type() const;
  // Refused (false) when another registered object has that section and type.
  bool SetType(WView type);
  bool IsOptional() const { return optional_; }
  void SetOptional(bool optional) { optional_ = optional; }
  bool IsUninstallOnly() const { return uninstallOnly_; }
  void SetUninstallOnly(bool only) { uninstallOnly_ = only; }
  int32_t UninstallModeValue() const { return uninstallMode_; }
  void SetUninstallMode(int32_t mode) { uninstallMode_ = mode; }
  // Read and set under the engine lock: display threads fail their action.
  int32_t Status() const;
  void SetStatus(int32_t status);
  CCfgFile* Script() const { return script_; }
  CExpandableString& SymbolGroup() { return symbolGroup_; }
  std::vector<CSymbol*>& Symbols() { return symbols_; }
  CInstallObject* CopyAction() const { return copyAction_.get(); }

 protected:
  WString section_;
  WString type_;
  bool optional_;
  int32_t status_ = kStatusNotRun;
  bool uninstallWritten_ = false;
  int32_t uninstallMode_ = kUninstallFollowsParent;
  bool uninstallOnly_ = false;
  std::unique_ptr<CInstallObject> copyAction_;
  CCfgFile* script_ = nullptr;
  CExpandableString symbolGroup_;
  std::vector<CSymbol*> symbols_;
};

// Base of every action.
class CInstallAction : public virtual CInstallObject {
 public:
  CInstallAction(WView section, WView type, bool optional) : CInstallObject(section, type, optional) {}
  int Do() override { return 1; }
};

// The first registered object with exactly that section and type, or null.
// The caller holds the engine lock for as long as it uses the object: a
// lookup after the object was freed finds nothing.
CInstallObject* FindInstallObject(WView section, WView type);
// Finds the object and sets its status, under the lock; false when none.
bool SetInstallObjectStatus(WView section, WView type, int32_t status);

// Loads the symbol group, runs Do (not for an uninstall-only object), then
// the attached copy action.
int RunObject(CInstallObject* object);

// The object whose RunObject is active (the printer routines read it).
CInstallObject* GetCurrentObject();
void SetCurrentObject(CInstallObject* object);
// Whether this run installs (and so writes an uninstall script); the
// controller clears it for an uninstall run.
bool IsInstallRun();
void SetInstallRun(bool install);

// Runs a tree: enter runs the object, leave writes its uninstall record and
// lets a failure climb to the nearest optional object.
class CInstallObjectDoVisitor : public CSVisitor {
 public:
  // uninstall: the uninstall script, null in an uninstall run. A parent
  // action given here is the parent of the walked objects.
  explicit CInstallObjectDoVisitor(CCfgFile* uninstall, CInstallObject* parentAction = nullptr);
  int Visit(CSElement* element, int32_t kind) override;

 private:
  CCfgFile* uninstall_;
  std::vector<CInstallObject*> stack_;
};

// Writes the uninstall record of each entry of a list action.
class CInstallObjectWriteUninstallVisitor : public CSVisitor {
 public:
  CInstallObjectWriteUninstallVisitor(CCfgFile& uninstall, CInstallObject* parentAction, int32_t kind)
      : CSVisitor(kind), uninstall_(uninstall), parent_(parentAction) {}
  int Visit(CSElement* element, int32_t kind) override;

 private:
  CCfgFile& uninstall_;
  CInstallObject* parent_;
};
