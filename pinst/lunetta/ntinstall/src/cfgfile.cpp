/*
 * Reads and writes script files through the Windows profile calls and keeps the opened ones in one
 * static list that owns them. Each access asks for the file name again instead of storing the
 * expanded text. Numbered lists use AppendIndex to reserve a number, then WriteIndexedKey to store
 * the entry under it. Pointers from OpenCfgFile are borrowed and dangle after FreeCfgFiles.
 */
#include "cfgfile.h"

#include <memory>
#include <new>
#include <vector>

#include <nt/profile.h>

#include "engine_lock.h"
#include "symbol.h"

namespace {

constexpr size_t kReadStep = 255;
constexpr char16_t kIndexKey[] = u"Index";

std::vector<std::unique_ptr<CCfgFile>>& OpenFiles() {
  static std::vector<std::unique_ptr<CCfgFile>> files;
  return files;
}

}  // namespace

// The views may lack a terminating zero, so they are copied into strings before the platform call.
// The buffer grows by 255 until the value fits with room to spare: 253 characters are accepted at
// once, while 254 fill the first buffer and cause a second read with 510.
size_t CCfgFile::ReadKey(WView section, WView key, WString& value, WView defaultValue) {
  const WString s(section), k(key), d(defaultValue), file = FileName();
  WString buffer(kReadStep, u'\0');
  for (;;) {
    DWORD n = GetPrivateProfileStringW(s.c_str(), k.c_str(), d.c_str(), buffer.data(), DWORD(buffer.size()),
                                       file.c_str());
    // A value that filled the buffer may have been cut.
    if (n + 1 < buffer.size()) {
      value.assign(buffer, 0, n);
      return n;
    }
    buffer.assign(buffer.size() + kReadStep, u'\0');
  }
}

size_t CCfgFile::ReadIndexedKey(WView section, int32_t n, WString& value, WView defaultValue) {
  return ReadKey(section, DecimalText(n), value, defaultValue);
}

// An empty or missing value leaves the earlier text of value in place.
size_t CCfgFile::ReadKeyInto(WView section, WView key, CExpandableString& value) {
  WString text;
  size_t n = ReadKey(section, key, text, u"");
  if (n) value.Set(text);
  return n;
}

size_t CCfgFile::ReadIndexedKeyInto(WView section, int32_t n, CExpandableString& value) {
  return ReadKeyInto(section, DecimalText(n), value);
}

// The name is checked only until it first proves usable; the latch then skips the test for the
// life of the object.
int CCfgFile::WriteKey(WView section, WView key, WView value) {
  if (!writeLatch_) {
    if (!GetSymbolTable()) return 0;
    WString name = FileName();
    if (name.empty() || Contains(name, u"$(")) return 1;
    writeLatch_ = true;
  }
  const WString s(section), k(key), v(value), file = FileName();
  return WritePrivateProfileStringW(s.c_str(), k.c_str(), v.c_str(), file.c_str()) ? 1 : 0;
}

int CCfgFile::WriteIndexedKey(WView section, int32_t n, WView value) {
  return WriteKey(section, DecimalText(n), value);
}

int CCfgFile::WriteKeyFrom(WView section, WView key, CExpandableString& value) {
  return WriteKey(section, key, value.Raw());
}

int CCfgFile::WriteIndexedKeyFrom(WView section, int32_t n, CExpandableString& value) {
  return WriteKey(section, DecimalText(n), value.Raw());
}

int32_t CCfgFile::GetIndex(WView section) {
  WString text;
  ReadKey(section, kIndexKey, text, u"-1");
  return text == u"-1" ? -1 : DecimalValue(text);
}

// A section without an Index starts from -1, so its first entry gets number 0. The new index is
// stored before the entry itself, which the caller must write next.
int32_t CCfgFile::AppendIndex(WView section) {
  int32_t n = GetIndex(section) + 1;
  return WriteKey(section, kIndexKey, DecimalText(n)) ? n : -1;
}

void CCfgFile::ReadKeyNames(WView section, CMultiString& names) {
  const WString s(section), file = FileName();
  WString buffer(kReadStep, u'\0');
  for (;;) {
    // A null key asks for the names of all keys in the section, each ended by a zero.
    DWORD n = GetPrivateProfileStringW(s.c_str(), nullptr, u"", buffer.data(), DWORD(buffer.size()), file.c_str());
    // A list cut short is signalled by buffer size - 2.
    if (n + 2 < buffer.size()) {
      buffer.resize(n);
      // The two zeros end the list even when no key was found.
      buffer.append(2, u'\0');
      names.SetFromList(buffer.c_str());
      return;
    }
    buffer.assign(buffer.size() + kReadStep, u'\0');
  }
}

// A section that is present but has no keys counts as missing.
bool CCfgFile::SectionExists(WView section) {
  CMultiString names;
  ReadKeyNames(section, names);
  return names.Count() > 0;
}

size_t CCfgFile::ReadSection(WView section, CMultiString& out) {
  CMultiString names;
  ReadKeyNames(section, names);
  CGetKeyValuesVisitor visitor(*this, section, out);
  names.Accept(visitor);
  return out.Length();
}

// Unlike WriteKey, this tests whether the symbol behind the name exists: "$(UNINSTALLFILE)" looks
// up UNINSTALLFILE, and any other text is looked up whole. The platform call replaces the
// section's former contents.
int CCfgFile::WriteSection(WView section, CMultiString& entries) {
  if (!writeLatch_) {
    if (!GetSymbolTable()) return 0;
    const WString& raw = name_.Raw();
    bool exists;
    WString value;
    if (raw.size() >= 3 && raw.compare(0, 2, u"$(") == 0 && raw.back() == u')')
      exists = GetRawSymbolValue(WView(raw).substr(2, raw.size() - 3), kSymbolString, value);
    else
      exists = GetRawSymbolValue(raw, kSymbolAny, value);
    if (!exists) return 1;
    writeLatch_ = true;
  }
  const WString s(section), file = FileName();
  return WritePrivateProfileSectionW(s.c_str(), entries.Data(), file.c_str()) ? 1 : 0;
}

int CGetKeyValuesVisitor::VisitString(WString& key, int32_t) {
  WString value;
  file_.ReadKey(section_, key, value, u"");
  if (value.empty()) return 0;
  return out_.Add(key + u"=" + value);
}

// Names are compared after expansion, so two different texts for one path share an object. The
// lock covers both search and insertion, so two callers cannot add the same file twice.
CCfgFile* OpenCfgFile(WView name) {
  CEngineLock lock;
  CExpandableString wanted(name);
  const WString expanded = wanted.Get(true);
  auto& files = OpenFiles();
  for (auto& f : files)
    if (f->Name().Get(true) == expanded) return f.get();
  CCfgFile* file = new (std::nothrow) CCfgFile(name);
  if (!file) return nullptr;
  try {
    files.emplace_back(file);
  } catch (const std::bad_alloc&) {
    // The list takes ownership only when emplace_back succeeds, so a failed growth must free the
    // object here.
    delete file;
    return nullptr;
  }
  return file;
}

void FreeCfgFiles() {
  CEngineLock lock;
  OpenFiles().clear();
}
