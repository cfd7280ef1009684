// Where the sections of an INI file live, and the reads and edits on them:
// the file itself, or, for a file of the Windows directory that the
// IniFileMapping key sends there, a registry key with one subkey per section
// and one string value per key.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nt/base.h>

#include "ini_document.h"

namespace plat::ini {

struct Place {
  std::u16string file;  // the full Windows path
  bool mapped = false;
  HKEY root = nullptr;  // of the registry key when mapped
  std::u16string key;
};

// A null name is WIN.INI; a bare name lies in the Windows directory.
DWORD Locate(const WCHAR* file, Place* place);

// Reads. A missing file or section reads as empty.
DWORD GetValue(const Place& p, std::u16string_view section, std::u16string_view key, std::u16string* value,
               bool* found);
DWORD GetSections(const Place& p, std::vector<std::u16string>* names);
DWORD GetKeys(const Place& p, std::u16string_view section, std::vector<std::u16string>* names);
DWORD GetEntries(const Place& p, std::u16string_view section, std::vector<Entry>* entries);

// Edits; each is one atomic change. Deleting what is not there succeeds and
// creates nothing.
DWORD SetValue(const Place& p, std::u16string_view section, std::u16string_view key, std::u16string_view value);
DWORD DeleteKey(const Place& p, std::u16string_view section, std::u16string_view key);
DWORD DeleteSection(const Place& p, std::u16string_view section);
DWORD ReplaceSection(const Place& p, std::u16string_view section, const std::vector<Entry>& entries);

// The two places, behind the functions above.
namespace file {
// The file's text; a missing file reads as empty.
DWORD Read(const Place& p, std::shared_ptr<const Document>* doc);
// Applies edit to the file's text under its lock and replaces the file when
// the text changed (a file that does not exist and stays empty is not made).
DWORD Edit(const Place& p, const std::function<void(Document&)>& edit);
}  // namespace file

namespace mapped {
// The registry key that the IniFileMapping sends a Windows-directory file
// name to, if any.
bool Find(std::u16string_view fileName, HKEY* root, std::u16string* key);
DWORD GetValue(const Place& p, std::u16string_view section, std::u16string_view key, std::u16string* value,
               bool* found);
DWORD GetSections(const Place& p, std::vector<std::u16string>* names);
DWORD GetKeys(const Place& p, std::u16string_view section, std::vector<std::u16string>* names);
DWORD GetEntries(const Place& p, std::u16string_view section, std::vector<Entry>* entries);
DWORD SetValue(const Place& p, std::u16string_view section, std::u16string_view key, std::u16string_view value);
DWORD DeleteKey(const Place& p, std::u16string_view section, std::u16string_view key);
DWORD DeleteSection(const Place& p, std::u16string_view section);
DWORD ReplaceSection(const Place& p, std::u16string_view section, const std::vector<Entry>& entries);
}  // namespace mapped

}  // namespace plat::ini
