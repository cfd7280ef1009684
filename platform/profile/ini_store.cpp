/*
 * Routes reads and edits of INI data to one of two stores, the file itself or a registry key.
 * Callers run Locate first, which fills a Place, and pass that Place to the other functions. Those
 * test p.mapped and hand the call to the mapped namespace, or else look things up in a Document
 * from file::Read or change one through file::Edit. Nothing is kept here between calls.
 */
#include "ini_store.h"

#include <plat/root.h>
#include <plat/text.h>

namespace plat::ini {

DWORD Locate(const WCHAR* file, Place* place) {
  std::u16string_view name = file ? WideView(file) : std::u16string_view(u"WIN.INI");
  if (name.empty()) return ERROR_INVALID_PARAMETER;
  // A name with no slash, backslash or colon is bare: app.ini is put under kWindowsDir, while
  // sub\app.ini goes to path::Full as given.
  bool bare = name.find_first_of(u"\\/:") == std::u16string_view::npos;
  std::u16string full;
  DWORD e =
      path::Full(bare ? std::u16string(path::kWindowsDir) + u"\\" + std::u16string(name) : std::u16string(name), &full);
  if (e) return e;
  *place = Place();
  place->file = full;
  size_t slash = full.rfind(u'\\');
  // The whole folder part must match, so a file in a subfolder of the Windows directory is not
  // mapped. A full path into that directory is mapped just as a bare name is.
  if (slash != std::u16string::npos && EqualNoCase(std::u16string_view(full).substr(0, slash), path::kWindowsDir))
    place->mapped = mapped::Find(std::u16string_view(full).substr(slash + 1), &place->root, &place->key);
  return ERROR_SUCCESS;
}

DWORD GetValue(const Place& p, std::u16string_view section, std::u16string_view key, std::u16string* value,
               bool* found) {
  if (p.mapped) return mapped::GetValue(p, section, key, value, found);
  std::shared_ptr<const Document> d;
  // The document is looked at only when Read succeeds; on an error found becomes false and value
  // keeps what it held.
  DWORD e = file::Read(p, &d);
  *found = !e && d->Find(section, key, value);
  return e;
}

DWORD GetSections(const Place& p, std::vector<std::u16string>* names) {
  if (p.mapped) return mapped::GetSections(p, names);
  std::shared_ptr<const Document> d;
  DWORD e = file::Read(p, &d);
  *names = e ? std::vector<std::u16string>() : d->Sections();
  return e;
}

DWORD GetKeys(const Place& p, std::u16string_view section, std::vector<std::u16string>* names) {
  if (p.mapped) return mapped::GetKeys(p, section, names);
  std::shared_ptr<const Document> d;
  DWORD e = file::Read(p, &d);
  *names = e ? std::vector<std::u16string>() : d->Keys(section);
  return e;
}

DWORD GetEntries(const Place& p, std::u16string_view section, std::vector<Entry>* entries) {
  if (p.mapped) return mapped::GetEntries(p, section, entries);
  std::shared_ptr<const Document> d;
  DWORD e = file::Read(p, &d);
  *entries = e ? std::vector<Entry>() : d->Entries(section);
  return e;
}

DWORD SetValue(const Place& p, std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  if (p.mapped) return mapped::SetValue(p, section, key, value);
  // The lambda holds references to this call's parameters, so Edit must run it before returning
  // and not store it.
  return file::Edit(p, [&](Document& d) { d.Set(section, key, value); });
}

DWORD DeleteKey(const Place& p, std::u16string_view section, std::u16string_view key) {
  if (p.mapped) return mapped::DeleteKey(p, section, key);
  return file::Edit(p, [&](Document& d) { d.DeleteKey(section, key); });
}

DWORD DeleteSection(const Place& p, std::u16string_view section) {
  if (p.mapped) return mapped::DeleteSection(p, section);
  return file::Edit(p, [&](Document& d) { d.DeleteSection(section); });
}

DWORD ReplaceSection(const Place& p, std::u16string_view section, const std::vector<Entry>& entries) {
  if (p.mapped) return mapped::ReplaceSection(p, section, entries);
  return file::Edit(p, [&](Document& d) { d.ReplaceSection(section, entries); });
}

}  // namespace plat::ini
