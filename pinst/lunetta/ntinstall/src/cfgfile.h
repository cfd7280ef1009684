// Script files: the installer's access to the install or uninstall script,
// named by an expandable text, so symbols choose the file.
//
// Writes are skipped (and reported as success) while the name cannot be
// expanded yet, so nothing lands in a file whose name is not formed.
#pragma once

#include <cstdint>

#include "element.h"
#include "expandable.h"
#include "multistring.h"

class CCfgFile {
 public:
  explicit CCfgFile(WView name) : name_(name) {}

  // Characters read; the value is read whole however long. A missing key
  // gives the default.
  size_t ReadKey(WView section, WView key, WString& value, WView defaultValue);
  size_t ReadIndexedKey(WView section, int32_t n, WString& value, WView defaultValue);
  // Sets the raw text when at least one character was read.
  size_t ReadKeyInto(WView section, WView key, CExpandableString& value);
  size_t ReadIndexedKeyInto(WView section, int32_t n, CExpandableString& value);

  int WriteKey(WView section, WView key, WView value);
  int WriteIndexedKey(WView section, int32_t n, WView value);
  // Write the raw text.
  int WriteKeyFrom(WView section, WView key, CExpandableString& value);
  int WriteIndexedKeyFrom(WView section, int32_t n, CExpandableString& value);

  // Index of a numbered list, -1 when there is none.
  int32_t GetIndex(WView section);
  // Writes Index + 1 and returns it, or -1 when the write failed.
  int32_t AppendIndex(WView section);
  bool SectionExists(WView section);
  // "key=value" strings of the section up to the first key with an empty
  // value; the length of out in characters.
  size_t ReadSection(WView section, CMultiString& out);
  int WriteSection(WView section, CMultiString& entries);

  CExpandableString& Name() { return name_; }

 private:
  WString FileName() { return name_.Get(true); }
  // The section's key names, read whole.
  void ReadKeyNames(WView section, CMultiString& names);

  CExpandableString name_;
  bool writeLatch_ = false;
};

// The open file whose name expands like `name`, or a new one (null only
// when memory runs out). Files live until FreeCfgFiles.
CCfgFile* OpenCfgFile(WView name);
void FreeCfgFiles();

// Collects "key=value" of each key name it visits; an empty value ends the walk.
class CGetKeyValuesVisitor : public CSVisitor {
 public:
  CGetKeyValuesVisitor(CCfgFile& file, WView section, CMultiString& out) : file_(file), section_(section), out_(out) {}
  int VisitString(WString& key, int32_t kind) override;

 private:
  CCfgFile& file_;
  WString section_;
  CMultiString& out_;
};
