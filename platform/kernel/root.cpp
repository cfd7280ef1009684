/*
 * Keeps the machine root, a host folder that stands for a whole Windows machine, and builds
 * settings and path translation on it. The root comes from the environment at first use or from a
 * later Use call, which raises a generation number so that cached settings are read again.
 * Settings come from machine.ini under the root, with environment overrides for the user and
 * administrator state. Windows paths are first made full against a process-wide current directory
 * and then mapped to drive_<letter> folders, ignoring case where needed. Each part has its own
 * mutex; gMu may be taken while gCfgMu is held, so the reverse order must not be introduced.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <plat/root.h>
#include <plat/text.h>

#include "file_util.h"

namespace plat {
namespace {

// Guards the four variables below. It is not recursive, so code holding it must call RootLocked
// and not Path.
std::mutex gMu;
std::string gRoot;
std::string gMissing;  // what BREVANT_ROOT names when that folder does not exist
bool gLoaded = false;
uint64_t gGeneration = 1;

const char* const kFolders[] = {"drive_c", "drive_c/WINNT", "drive_c/WINNT/system32", "drive_c/TEMP",
                                "registry", "spool",        "objects",                "log",
                                "ports"};

void MakeDirs(const std::string& p) {
  std::string cur;
  for (size_t i = 0; i <= p.size(); ++i) {
    // Creates each parent before its child: "/a/b" makes "/a" and then "/a/b". A leading slash is
    // skipped. Results of mkdir are ignored because a folder that already exists also reports an
    // error.
    if (i == p.size() || (p[i] == '/' && i > 0)) {
      cur = p.substr(0, i);
      ::mkdir(cur.c_str(), 0755);
    }
  }
}

void EnsureFolders(const std::string& root) {
  for (const char* f : kFolders) MakeDirs(root + "/" + f);
}

std::string Normalise(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The caller must hold gMu. The environment is looked at once, and a failed attempt is remembered
// too, so changing BREVANT_ROOT later has no effect here; Use is the way to switch.
std::string RootLocked() {
  if (!gLoaded) {
    const char* e = std::getenv("BREVANT_ROOT");
    gRoot = (e && *e) ? Normalise(e) : std::string();
    gMissing.clear();
    if (!gRoot.empty()) {
      // A mistyped root must not quietly become a new, empty machine: only
      // the programs that set a machine up make one (Create).
      char buf[PATH_MAX];
      struct stat st {};
      if (::stat(gRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !::realpath(gRoot.c_str(), buf)) {
        // The rejected name is kept so that Problem can report it and Create can make it.
        gMissing = gRoot;
        gRoot.clear();
      } else {
        // The resolved absolute path replaces the given one, so a relative root survives a later
        // change of the host working directory.
        gRoot = buf;
        EnsureFolders(gRoot);
      }
    }
    gLoaded = true;
  }
  return gRoot;
}

}  // namespace

namespace root {

std::string Path() {
  std::lock_guard<std::mutex> lock(gMu);
  return RootLocked();
}

bool Valid() { return !Path().empty(); }

std::string Problem() {
  std::lock_guard<std::mutex> lock(gMu);
  if (!RootLocked().empty()) return {};
  if (!gMissing.empty())
    return "the machine root " + gMissing +
           " (BREVANT_ROOT) does not exist; name an existing one, or set a printer up there first "
           "(prnadmin install-printer makes the root)";
  return "no machine root: set BREVANT_ROOT to one (the demo's: export BREVANT_ROOT=$PWD/out/root "
         "in the source tree)";
}

bool Create() {
  std::string missing;
  {
    // The lock ends with this block because Use takes gMu itself and would otherwise deadlock.
    std::lock_guard<std::mutex> lock(gMu);
    if (!RootLocked().empty()) return true;
    missing = gMissing;
  }
  return !missing.empty() && Use(missing);
}

// Makes the folder if needed and returns its host path. Without a root the result is empty, and
// nothing is created.
std::string Folder(std::string_view name) {
  std::string r = Path();
  if (r.empty()) return {};
  std::string p = r + "/" + std::string(name);
  MakeDirs(p);
  return p;
}

bool Use(const std::string& hostPath) {
  // The folder has to exist before realpath can resolve it, so this comes first. If it could not
  // be made, realpath fails and the current root stays as it was.
  MakeDirs(hostPath);
  char buf[PATH_MAX];
  if (!::realpath(hostPath.c_str(), buf)) return false;
  std::lock_guard<std::mutex> lock(gMu);
  gRoot = buf;
  gLoaded = true;
  // Tells the settings cache that its entries belong to another root, even if both machine.ini
  // files have the same size and time.
  ++gGeneration;
  ::setenv("BREVANT_ROOT", gRoot.c_str(), 1);
  EnsureFolders(gRoot);
  return true;
}

uint64_t Generation() {
  std::lock_guard<std::mutex> lock(gMu);
  return gGeneration;
}

}  // namespace root

// ---------------------------------------------------------------------------
namespace machine {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
// The last reading of machine.ini, with the file state it was taken from. Entries are shared and
// constant, so a caller can go on using its snapshot while another thread replaces the cached one.
struct Config {
  uint64_t generation = 0;
  struct timespec mtime = {};
  off_t size = -1;
  std::shared_ptr<const Entries> entries;
};
std::mutex gCfgMu;
Config gCfg;

std::string Lower(std::string_view s) {
  std::string o(s);
  for (auto& c : o)
    if (c >= 'A' && c <= 'Z') c += 32;
  return o;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

std::string ConfigPath() {
  std::string r = root::Path();
  return r.empty() ? r : r + "/machine.ini";
}

std::vector<std::pair<std::string, std::string>> ReadEntries(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return out;
  char line[4096];
  // Starts out true so that settings placed before any section heading count as belonging to the
  // machine section.
  bool inMachine = true;
  while (std::fgets(line, sizeof line, f)) {
    std::string l = Trim(line);
    // Trim does not remove a newline, so the newline goes first and the second Trim then takes the
    // blanks and carriage return that stood before it.
    if (!l.empty() && l.back() == '\n') l.pop_back();
    l = Trim(l);
    if (l.empty() || l[0] == ';' || l[0] == '#') continue;
    if (l[0] == '[') {
      inMachine = Lower(l) == "[machine]";
      continue;
    }
    auto eq = l.find('=');
    if (!inMachine || eq == std::string::npos) continue;
    // Keys are stored in lower case for Find, while values keep their case. The first equals sign
    // separates them, so "a=b=c" gives the key "a" and the value "b=c".
    out.emplace_back(Lower(Trim(l.substr(0, eq))), Trim(l.substr(eq + 1)));
  }
  std::fclose(f);
  return out;
}

// The settings as the file now holds them: one status check of the file,
// read again only when it changed.
std::shared_ptr<const Entries> Current() {
  std::string path = ConfigPath();
  if (path.empty()) return nullptr;
  struct stat st {};
  // The status is taken before the contents are read. If the file changes in between, the older
  // time is what gets cached, and the next call sees a difference and reads again.
  bool exists = ::stat(path.c_str(), &st) == 0;
  std::lock_guard<std::mutex> lock(gCfgMu);
  uint64_t gen = root::Generation();
  if (!gCfg.entries || gCfg.generation != gen || !exists || st.st_size != gCfg.size ||
      st.st_mtim.tv_sec != gCfg.mtime.tv_sec || st.st_mtim.tv_nsec != gCfg.mtime.tv_nsec) {
    gCfg.generation = gen;
    // A missing file gives an empty list, not null; null from this function means that there is no
    // root.
    gCfg.entries = std::make_shared<const Entries>(exists ? ReadEntries(path) : Entries{});
    gCfg.size = exists ? st.st_size : -1;
    gCfg.mtime = exists ? st.st_mtim : timespec{};
  }
  return gCfg.entries;
}

bool Find(const Entries* entries, std::string_view key, std::string* value) {
  if (!entries) return false;
  std::string k = Lower(key);
  // Where a key occurs twice, the first one counts.
  for (auto& [ek, ev] : *entries)
    if (ek == k) {
      if (value) *value = ev;
      return true;
    }
  return false;
}

bool Lookup(std::string_view key, std::string* value) { return Find(Current().get(), key, value); }

long ToInt(const std::string& v, long def) {
  if (v.empty()) return def;
  char* end = nullptr;
  // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Trailing text such as "5x" gives the
  // default.
  long n = std::strtol(v.c_str(), &end, 0);
  return (end && *end == 0) ? n : def;
}

// A non-empty environment variable wins over the User setting, and "user" is the last resort.
std::string UserOf(const Entries* entries) {
  const char* e = std::getenv("BREVANT_USER");
  if (e && *e) return e;
  std::string v;
  return Find(entries, "User", &v) ? v : std::string("user");
}

bool AdminOf(const Entries* entries) {
  const char* e = std::getenv("BREVANT_ADMIN");
  if (e && *e) return std::strcmp(e, "0") != 0;
  std::string v;
  // Without an Admin setting, or with one that is not a number, the user counts as administrator;
  // a value of zero turns that off.
  return !Find(entries, "Admin", &v) || ToInt(v, 1) != 0;
}

}  // namespace

bool Has(std::string_view key) { return Lookup(key, nullptr); }

std::string Get(std::string_view key, std::string_view def) {
  std::string v;
  return Lookup(key, &v) ? v : std::string(def);
}

long GetInt(std::string_view key, long def) {
  std::string v;
  return Lookup(key, &v) ? ToInt(v, def) : def;
}

// Reads the file afresh instead of using the cache and writes the whole list back, with the keys
// in lower case. The mutex is held throughout, so two threads setting different keys do not lose
// each other's change.
bool Set(std::string_view key, std::string_view value) {
  std::string path = ConfigPath();
  if (path.empty()) return false;
  std::lock_guard<std::mutex> lock(gCfgMu);
  auto entries = ReadEntries(path);
  std::string k = Lower(key);
  bool found = false;
  for (auto& [ek, ev] : entries)
    if (ek == k) {
      // Every duplicate of the key is updated, so the outcome does not depend on which one Find
      // meets.
      ev = std::string(value);
      found = true;
    }
  if (!found) entries.emplace_back(k, std::string(value));
  std::string tmp;
  const int fd = file::CreateTempBeside(path, file::kNewFileMode, &tmp);
  FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!f) {
    // While fdopen has not succeeded the descriptor still belongs to this function, so it is
    // closed by hand; afterwards fclose does that.
    if (fd >= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
    }
    return false;
  }
  std::fputs("[machine]\n", f);
  for (auto& [ek, ev] : entries) std::fprintf(f, "%s=%s\n", ek.c_str(), ev.c_str());
  // Closing writes out the buffered text, so it has to succeed before the rename. The rename swaps
  // the files in one step, and a reader finds either the old settings or the new ones.
  bool ok = std::fclose(f) == 0 && std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  gCfg.entries.reset();  // read again on the next look-up
  return ok;
}

std::string ModuleDir() {
  std::string d = Get("ModuleDir");
  if (!d.empty()) return Normalise(d);
  // Without a setting, the address of this very function identifies the binary that contains it,
  // and symbolic links are resolved before the folder is taken.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModuleDir), &info) && info.dli_fname) {
    std::string f = info.dli_fname;
    char buf[PATH_MAX];
    if (::realpath(f.c_str(), buf)) f = buf;
    auto slash = f.rfind('/');
    if (slash != std::string::npos) return f.substr(0, slash);
  }
  return ".";
}

std::string CurrentUser() { return UserOf(Current().get()); }

bool IsAdministrator() { return AdminOf(Current().get()); }

Account CurrentAccount() {
  // Both answers come from one snapshot, so a change to the file between them cannot mix two
  // states.
  std::shared_ptr<const Entries> entries = Current();
  return {UserOf(entries.get()), AdminOf(entries.get())};
}

}  // namespace machine

// ---------------------------------------------------------------------------
namespace path {
namespace {

std::mutex gCwdMu;
std::u16string gCwd;

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool BadChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

// The caller must hold gCwdMu. The result has the form "C:\..." in all cases, which Full relies on
// when it takes the drive letter and cuts off two characters. Anything else in the environment is
// replaced by the root of C.
std::u16string CwdLocked() {
  if (gCwd.empty()) {
    // A child starts in the directory its parent gave it.
    const char* e = std::getenv("BREVANT_CWD");
    std::u16string c = e ? ToUtf16(e) : std::u16string();
    gCwd = (c.size() >= 3 && IsLetter(c[0]) && c[1] == u':' && IsSep(c[2])) ? c : u"C:\\";
  }
  return gCwd;
}

}  // namespace

// Recognises the "\\.\name" form and the reserved names, giving the name in upper case. "lpt1:"
// gives "LPT1", while "COM0" is not a device because the digit must be 1 to 9.
bool IsDevice(std::u16string_view win, std::u16string* device) {
  if (win.size() > 4 && IsSep(win[0]) && IsSep(win[1]) && win[2] == u'.' && IsSep(win[3])) {
    std::u16string name(win.substr(4));
    if (name.empty()) return false;
    if (device) *device = UpperCase(name);
    return true;
  }
  std::u16string_view n = win;
  if (!n.empty() && n.back() == u':') n.remove_suffix(1);
  std::u16string u = UpperCase(n);
  static const char16_t* const kReserved[] = {u"CON", u"PRN", u"AUX", u"NUL"};
  bool dev = false;
  for (auto r : kReserved) dev |= (u == r);
  if (u.size() == 4 && (u.compare(0, 3, u"COM") == 0 || u.compare(0, 3, u"LPT") == 0) && u[3] >= u'1' && u[3] <= u'9')
    dev = true;
  if (dev && device) *device = u;
  return dev;
}

// Turns a path into the form "C:\a\b" without looking at the disk. Device paths come back with
// only their slashes changed, and other network-style paths are refused.
DWORD Full(std::u16string_view win, std::u16string* full) {
  if (win.empty()) return ERROR_PATH_NOT_FOUND;
  std::u16string s(win);
  for (auto& c : s)
    if (c == u'/') c = u'\\';
  // After this prefix is gone the rest is treated like any other path, so dots and trailing blanks
  // are still processed.
  if (s.rfind(u"\\\\?\\", 0) == 0) s.erase(0, 4);
  if (s.rfind(u"\\\\.\\", 0) == 0) {
    if (full) *full = s;
    return ERROR_SUCCESS;
  }
  if (s.rfind(u"\\\\", 0) == 0) return ERROR_BAD_NETPATH;

  std::u16string cwd = CurrentDirectory();
  char16_t drive;
  std::u16string rest;
  if (s.size() >= 2 && IsLetter(s[0]) && s[1] == u':') {
    drive = UpperChar(s[0]);
    rest = s.substr(2);
    if (rest.empty() || rest[0] != u'\\') {
      // A drive without a backslash is relative to the current directory only on the same drive.
      // With "C:\a" current, "C:x" becomes "C:\a\x" but "D:x" becomes "D:\x". Doubled backslashes
      // vanish in the split below.
      std::u16string base = (UpperChar(cwd[0]) == drive) ? cwd.substr(2) : u"\\";
      rest = base + u"\\" + rest;
    }
  } else if (!s.empty() && s[0] == u'\\') {
    drive = UpperChar(cwd[0]);
    rest = s;
  } else {
    drive = UpperChar(cwd[0]);
    rest = cwd.substr(2) + u"\\" + s;
  }

  std::vector<std::u16string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find(u'\\', i);
    if (j == std::u16string::npos) j = rest.size();
    std::u16string comp = rest.substr(i, j - i);
    i = j + 1;
    if (comp.empty() || comp == u".") continue;
    if (comp == u"..") {
      // At the root there is nothing to remove, so "C:\..\x" is simply "C:\x".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    for (char16_t c : comp)
      if (BadChar(c)) return ERROR_INVALID_NAME;
    while (!comp.empty() && (comp.back() == u'.' || comp.back() == u' ')) comp.pop_back();
    // A component made up of dots or spaces alone, such as "...", has been stripped to nothing and
    // drops out of the path.
    if (comp.empty()) continue;
    parts.push_back(std::move(comp));
  }
  std::u16string out;
  out += drive;
  out += u":\\";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += u'\\';
    out += parts[k];
  }
  // MAX_PATH counts the terminator, so the longest path accepted has 259 characters.
  if (out.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  if (full) *full = std::move(out);
  return ERROR_SUCCESS;
}

namespace {

// The host path of a full Windows path as it is spelled, from the root.
DWORD Spelled(const std::u16string& full, std::string* host) {
  if (full.rfind(u"\\\\.\\", 0) == 0) return ERROR_PATH_NOT_FOUND;
  std::string root = root::Path();
  if (root.empty()) return ERROR_PATH_NOT_FOUND;
  // Expects the output of Full, with an upper-case drive letter and the names starting at position
  // 3: "C:\Dir\a.txt" becomes drive_c/Dir/a.txt under the root.
  std::string out = root + "/drive_" + char(full[0] - u'A' + 'a');
  if (full.size() > 3) {
    std::string rest = ToUtf8(std::u16string_view(full).substr(3));
    for (char& c : rest)
      if (c == '\\') c = '/';
    out += '/';
    out += rest;
  }
  *host = std::move(out);
  return ERROR_SUCCESS;
}

}  // namespace

// Maps the path without matching case against the disk. Unlike in ToHost, host must not be null.
DWORD SpelledHost(std::u16string_view win, std::string* host) {
  std::u16string full;
  DWORD e = Full(win, &full);
  return e ? e : Spelled(full, host);
}

// Finds the host file a Windows path means, ignoring case. Success does not say that the file
// exists: a new name is returned as spelled, so that callers can create it, and they must check
// for themselves.
DWORD ToHost(std::u16string_view win, std::string* host) {
  std::u16string full;
  DWORD e = Full(win, &full);
  if (e) return e;
  std::string spelled;
  if ((e = Spelled(full, &spelled))) return e;
  struct stat st {};
  // Where the path exists as spelled, every component matches exactly and
  // the walk below would answer the same: one status call instead of one
  // per component.
  if (full.size() > 3 && ::lstat(spelled.c_str(), &st) == 0) {
    if (host) *host = std::move(spelled);
    return ERROR_SUCCESS;
  }
  std::string root = root::Path();
  char d = char(full[0] - u'A' + 'a');
  std::string cur = root + "/drive_" + d;
  if (::stat(cur.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;

  bool scan = true;  // stop matching once a folder does not exist
  size_t i = 3;
  while (i < full.size()) {
    size_t j = full.find(u'\\', i);
    if (j == std::u16string::npos) j = full.size();
    std::string comp = ToUtf8(std::u16string_view(full).substr(i, j - i));
    i = j + 1;
    std::string cand = cur + "/" + comp;
    // Tries the exact spelling first and searches the folder only if that fails. With a folder
    // "Docs" on the drive, "C:\DOCS\New\x" gives drive_c/Docs/New/x: the first part is matched,
    // and from the missing "New" onwards names are kept as given. Using lstat lets a link with no
    // target count as present.
    if (scan && ::lstat(cand.c_str(), &st) != 0) {
      std::string match;
      if (DIR* dir = ::opendir(cur.c_str())) {
        while (dirent* ent = ::readdir(dir)) {
          if (EqualNoCaseUtf8(ent->d_name, comp)) {
            match = ent->d_name;
            break;
          }
        }
        ::closedir(dir);
      } else {
        scan = false;
      }
      if (!match.empty())
        cand = cur + "/" + match;
      else
        scan = false;
    }
    cur = std::move(cand);
  }
  if (host) *host = std::move(cur);
  return ERROR_SUCCESS;
}

bool ToWindows(std::string_view host, std::u16string* win) {
  std::string root = root::Path();
  if (root.empty()) return false;
  std::string prefix = root + "/drive_";
  // At least one character must follow the prefix, since the drive letter is read from there next.
  if (host.substr(0, prefix.size()) != prefix || host.size() < prefix.size() + 1) return false;
  char d = host[prefix.size()];
  if (d < 'a' || d > 'z') return false;
  std::string_view rest = host.substr(prefix.size() + 1);
  // Only a slash or the end may follow the letter, so a folder such as drive_cx is not taken for
  // drive C.
  if (!rest.empty() && rest[0] != '/') return false;
  std::u16string out;
  out += char16_t(u'A' + (d - 'a'));
  out += u":\\";
  // The slash after the drive is dropped because the output already ends in a backslash; drive_c
  // alone gives "C:\".
  std::u16string r = ToUtf16(rest.empty() ? std::string_view() : rest.substr(1));
  for (auto& c : r)
    if (c == u'/') c = u'\\';
  out += r;
  if (win) *win = std::move(out);
  return true;
}

std::u16string CurrentDirectory() {
  std::lock_guard<std::mutex> lock(gCwdMu);
  return CwdLocked();
}

DWORD SetCurrentDirectory(std::u16string_view win) {
  // This runs before gCwdMu is taken, because Full calls CurrentDirectory, which locks the same
  // mutex.
  std::u16string full;
  DWORD e = Full(win, &full);
  if (e) return e;
  std::string host;
  e = ToHost(full, &host);
  if (e) return e;
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
  if (!S_ISDIR(st.st_mode)) return ERROR_DIRECTORY;
  std::lock_guard<std::mutex> lock(gCwdMu);
  // Stores the full Windows path as the caller spelled it, not with the case found on disk. Device
  // paths have already failed in ToHost, so the drive-letter form is kept.
  gCwd = full;
  return ERROR_SUCCESS;
}

}  // namespace path
}  // namespace plat
