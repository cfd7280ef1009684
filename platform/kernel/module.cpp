// The module loader: Windows module names to the built shared objects of the
// module folder, module handles from a table, and DllMain.
//
// dlopen already counts references and unloads a library only when nothing
// needs it, so the loader keeps one dlopen reference per module that
// LoadLibrary holds and leaves the rest to it. A module's process detach is
// tied to its real unloading: when the loader first takes a registration it
// registers, with the module's own __dso_handle, an exit function that runs
// the detach. Registered after every static object of the module was built,
// it runs before any of them is destroyed, both at dlclose and at process
// exit, and never for a library that stays loaded because another one (or
// the program) links it.
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nt/module.h>
#include <plat/handles.h>
#include <plat/module.h>
#include <plat/root.h>
#include <plat/text.h>

extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso);

namespace plat::module {
namespace {

constexpr uint32_t kProgramHandle = 0x00400000;
constexpr std::u16string_view kSystemPrefix = u"C:\\WINNT\\system32\\";
// Module names that are the platform library itself.
constexpr std::u16string_view kPlatformNames[] = {u"kernel32", u"user32",  u"gdi32",
                                                  u"advapi32", u"spoolss", u"winspool"};
void* const kStaticReserved = reinterpret_cast<void*>(1);  // lpReserved of static loads and process end

enum class Attach { None, Pending, Attached, Detached, Failed, Dormant };

struct Module {
  uint32_t value = 0;
  std::string file;         // host path, resolved
  std::u16string fileName;  // what GetModuleFileName answers
  void* native = nullptr;   // the dlopen reference LoadLibrary holds
  uint32_t loads = 0;
  bool pinned = false;  // program, platform, or found resident: never unloaded here
  DllMainFn fn = nullptr;
  uint64_t regId = 0;
  Attach state = Attach::None;
  bool dynamic = false;  // attached by a LoadLibrary: lpReserved NULL
};
using ModulePtr = std::shared_ptr<Module>;

// The registrations one dlopen brought in, and those of them attached.
struct LoadBatch {
  std::vector<ModulePtr> registered;
  std::vector<ModulePtr> attached;
};

struct Registration {
  DllMainFn fn;
  const void* dso;
  std::string file;
  const LoadBatch* batch;
};

struct Loader {
  // Held while DllMain runs, as the original's loader lock; recursive so
  // that a DllMain may load or free libraries.
  std::recursive_mutex mu;
  HandleTable<Module> table{0x10000000, 0x10000, 0x7FFF0000};
  std::map<std::string, ModulePtr> byFile;
  std::vector<ModulePtr> pending;   // registration order
  std::vector<ModulePtr> attached;  // attach order
  ModulePtr program, platform;
  std::string lastFailed;
  uint64_t nextRegId = 1;

  // Registrations arrive from static initialisers, inside dlopen: a lock
  // of their own, never held across a call out.
  std::mutex regMu;
  std::vector<Registration> registrations;
};

Loader& L() {
  static Loader* l = new Loader;
  return *l;
}

thread_local const LoadBatch* tBatch = nullptr;
thread_local bool tFreeing = false;
std::atomic<UINT> gErrorMode{0};

std::string Resolved(const std::string& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

std::string BaseName(const std::string& p) {
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

const link_map* LinkMapOf(void* native) {
  link_map* lm = nullptr;
  if (!native || ::dlinfo(native, RTLD_DI_LINKMAP, &lm) != 0) return nullptr;
  return lm;
}

std::u16string ProgramStem() {
  static const std::u16string stem = ToUtf16(BaseName(Resolved("/proc/self/exe")));
  return stem;
}

// Under L().mu from here on.

ModulePtr Program() {
  Loader& l = L();
  if (!l.program) {
    auto m = std::make_shared<Module>();
    m->value = kProgramHandle;
    m->file = Resolved("/proc/self/exe");
    // A program started from a drive of the machine (a setup medium) knows
    // its own place; a built program counts as one of the system directory.
    std::u16string windowsPath;
    m->fileName = path::ToWindows(m->file, &windowsPath) ? windowsPath
                                                         : std::u16string(kSystemPrefix) + ProgramStem() + u".exe";
    m->native = ::dlopen(nullptr, RTLD_NOW);
    m->pinned = true;
    l.program = m;
    l.byFile[m->file] = m;
  }
  return l.program;
}

ModulePtr Platform() {
  Loader& l = L();
  if (!l.platform) {
    auto m = std::make_shared<Module>();
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&RunDetaches), &info) && info.dli_fname) m->file = Resolved(info.dli_fname);
    m->fileName = std::u16string(kSystemPrefix) + u"kernel32.dll";
    m->native = ::dlopen(m->file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    m->pinned = true;
    m->value = l.table.Add(m);
    l.byFile[m->file] = m;
    l.platform = m;
  }
  return l.platform;
}

// The module of a host file, made on first sight; null when the table is full.
ModulePtr ModuleOf(const std::string& file) {
  Loader& l = L();
  Program();
  Platform();
  auto it = l.byFile.find(file);
  if (it != l.byFile.end()) return it->second;
  auto m = std::make_shared<Module>();
  m->file = file;
  std::string stem = BaseName(file);
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".so") == 0) stem.resize(stem.size() - 3);
  m->fileName = std::u16string(kSystemPrefix) + ToUtf16(stem) + u".dll";
  m->value = l.table.Add(m);
  if (!m->value) return nullptr;
  l.byFile[file] = m;
  return m;
}

ModulePtr Find(HMODULE h) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v == kProgramHandle) return Program();
  Platform();
  return v > 0xFFFFFFFFu ? nullptr : L().table.Get(uint32_t(v));
}

// Drops a module that no longer has anything keeping it in the process.
void Forget(const ModulePtr& m) {
  if (m->native || m->loads || m->pinned || m->fn) return;
  Loader& l = L();
  auto it = l.byFile.find(m->file);
  if (it != l.byFile.end() && it->second == m) l.byFile.erase(it);
  l.table.Remove(m->value);
}

void Erase(std::vector<ModulePtr>& v, const ModulePtr& m) { v.erase(std::remove(v.begin(), v.end(), m), v.end()); }

BOOL Call(const ModulePtr& m, DWORD reason, void* reserved) {
  return m->fn(HandleFrom32<HINSTANCE>(m->value), reason, reserved);
}

void Detach(const ModulePtr& m, void* reserved) {
  if (m->state != Attach::Attached) return;
  m->state = Attach::Detached;
  Erase(L().attached, m);
  Call(m, DLL_PROCESS_DETACH, reserved);
}

// The module is unloading (dlclose) or the process is ending.
void Unloading(void* arg) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  const uint64_t id = reinterpret_cast<uintptr_t>(arg);
  ModulePtr m;
  for (auto& [file, mod] : l.byFile)
    if (mod->regId == id) m = mod;
  if (!m) return;
  Detach(m, tFreeing ? nullptr : kStaticReserved);
  Erase(l.pending, m);
  m->fn = nullptr;
  m->regId = 0;
  m->state = Attach::None;
  Forget(m);
}

// Takes the registrations that arrived since last time; those made by
// `batch`'s dlopen belong to that load.
void TakeRegistrations(LoadBatch* batch) {
  Loader& l = L();
  std::vector<Registration> regs;
  {
    std::lock_guard<std::mutex> lock(l.regMu);
    regs.swap(l.registrations);
  }
  for (auto& r : regs) {
    ModulePtr m = ModuleOf(r.file);
    if (!m) continue;
    m->fn = r.fn;
    m->regId = l.nextRegId++;
    m->state = Attach::Pending;
    m->dynamic = batch && r.batch == batch;
    Erase(l.pending, m);
    l.pending.push_back(m);
    if (m->dynamic) batch->registered.push_back(m);
    __cxa_atexit(&Unloading, reinterpret_cast<void*>(uintptr_t(m->regId)), const_cast<void*>(r.dso));
  }
}

// Attaches what is pending, in order. A failed attach is answered with the
// detach, as the original does. With a batch, false when one of its own
// modules failed (others' failures do not fail that load); without, false
// at the first failure.
bool RunAttaches(LoadBatch* batch) {
  Loader& l = L();
  TakeRegistrations(batch);
  for (;;) {
    auto it = std::find_if(l.pending.begin(), l.pending.end(),
                           [](const ModulePtr& m) { return m->state == Attach::Pending; });
    if (it == l.pending.end()) return true;
    ModulePtr m = *it;
    l.pending.erase(it);
    void* reserved = m->dynamic ? nullptr : kStaticReserved;
    m->state = Attach::Attached;
    l.attached.push_back(m);
    if (Call(m, DLL_PROCESS_ATTACH, reserved)) {
      if (batch && m->dynamic) batch->attached.push_back(m);
      continue;
    }
    Detach(m, reserved);
    m->state = Attach::Failed;
    l.lastFailed = m->file;
    if (!batch || m->dynamic) return false;
  }
}

struct Name {
  enum Kind { File, PlatformLib, ProgramFile } kind = File;
  std::string file;
};

bool EqualAny(std::u16string_view ext, std::initializer_list<std::u16string_view> list) {
  for (auto e : list)
    if (EqualNoCase(ext, e)) return true;
  return false;
}

std::string FindModuleFile(std::u16string_view stem) {
  const std::string dir = machine::ModuleDir();
  const std::string want = ToUtf8(stem);
  struct stat st {};
  std::string exact = dir + "/" + want + ".so";
  if (::stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return Resolved(exact);
  std::string found;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() <= 3 || n.compare(n.size() - 3, 3, ".so") != 0) continue;
      std::string path = dir + "/" + n;
      if (EqualNoCaseUtf8(n.substr(0, n.size() - 3), want) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        found = Resolved(path);
        break;
      }
    }
    ::closedir(d);
  }
  return found;
}

// "x.DLL", "C:\dir\x.dll", "x.drv", "x.exe", "x" or "x." to a module.
DWORD ResolveName(std::u16string_view name, Name* out) {
  if (name.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  const size_t cut = name.find_last_of(u"\\/:");
  const std::u16string_view base = cut == std::u16string_view::npos ? name : name.substr(cut + 1);
  std::u16string_view stem = base, ext;
  if (size_t dot = base.rfind(u'.'); dot != std::u16string_view::npos) {
    stem = base.substr(0, dot);
    ext = base.substr(dot);
  }
  if (stem.empty() || !(ext.empty() || ext == u"." || EqualAny(ext, {u".dll", u".drv", u".exe"})))
    return ERROR_MOD_NOT_FOUND;
  for (auto p : kPlatformNames)
    if (EqualNoCase(stem, p)) {
      out->kind = Name::PlatformLib;
      return ERROR_SUCCESS;
    }
  if (EqualNoCase(ext, u".exe") && EqualNoCase(stem, ProgramStem())) {
    out->kind = Name::ProgramFile;
    return ERROR_SUCCESS;
  }
  out->kind = Name::File;
  out->file = FindModuleFile(stem);
  return out->file.empty() ? ERROR_MOD_NOT_FOUND : ERROR_SUCCESS;
}

// A file that dlopen refuses: not a shared object at all, or (mostly) one
// whose dependencies are missing.
DWORD OpenError(const std::string& file) {
  char magic[4] = {};
  FILE* f = std::fopen(file.c_str(), "rb");
  const bool elf = f && std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  if (f) std::fclose(f);
  return elf ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT;
}

HMODULE ToHandle(const ModulePtr& m) { return HandleFrom32<HMODULE>(m->value); }

HMODULE Fail(DWORD e) {
  SetLastError(e);
  return nullptr;
}

HMODULE Load(std::u16string_view name, bool asData) {
  Name n;
  if (DWORD e = ResolveName(name, &n)) return Fail(e);
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  if (n.kind == Name::ProgramFile) return ToHandle(Program());
  if (n.kind == Name::PlatformLib) n.file = Platform()->file;

  auto it = l.byFile.find(n.file);
  if (it != l.byFile.end() && (it->second->native || it->second->pinned)) {
    ModulePtr m = it->second;
    if (!asData && m->state == Attach::Dormant) {
      // Loaded for its data before: its attach is due now.
      LoadBatch batch;
      m->state = Attach::Pending;
      m->dynamic = true;
      l.pending.push_back(m);
      batch.registered.push_back(m);
      if (!RunAttaches(&batch)) return Fail(ERROR_DLL_INIT_FAILED);
    }
    ++m->loads;
    return ToHandle(m);
  }

  LoadBatch batch;
  const LoadBatch* outer = tBatch;
  tBatch = &batch;
  void* native = ::dlopen(n.file.c_str(), RTLD_NOW | RTLD_LOCAL);
  tBatch = outer;
  if (!native) return Fail(OpenError(n.file));
  ModulePtr m = ModuleOf(n.file);
  if (!m) {
    ::dlclose(native);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  m->native = native;
  m->loads = 1;

  if (asData) {
    TakeRegistrations(&batch);
    for (auto& r : batch.registered) {
      r->state = Attach::Dormant;
      Erase(l.pending, r);
    }
    return ToHandle(m);
  }
  if (RunAttaches(&batch)) return ToHandle(m);

  // A failed attach undoes the whole load.
  for (auto r = batch.attached.rbegin(); r != batch.attached.rend(); ++r) Detach(*r, nullptr);
  m->loads = 0;
  m->native = nullptr;
  tFreeing = true;
  ::dlclose(native);
  tFreeing = false;
  for (auto& r : batch.registered) Forget(r);
  Forget(m);
  return Fail(ERROR_DLL_INIT_FAILED);
}

HMODULE Handle(const WCHAR* name) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  if (!name) return ToHandle(Program());
  Name n;
  if (DWORD e = ResolveName(WideView(name), &n)) return Fail(e);
  if (n.kind == Name::ProgramFile) return ToHandle(Program());
  if (n.kind == Name::PlatformLib) return ToHandle(Platform());
  if (auto it = l.byFile.find(n.file); it != l.byFile.end()) return ToHandle(it->second);
  // Resident without the loader's knowledge: linked at build time.
  void* native = ::dlopen(n.file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!native) return Fail(ERROR_MOD_NOT_FOUND);
  ModulePtr m = ModuleOf(n.file);
  if (!m) {
    ::dlclose(native);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  m->native = native;
  m->pinned = true;
  return ToHandle(m);
}

template <typename Ch>
DWORD CopyName(const std::basic_string<Ch>& name, Ch* out, DWORD size) {
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (name.size() < size) {
    std::copy(name.begin(), name.end(), out);
    out[name.size()] = 0;
    return DWORD(name.size());
  }
  std::copy(name.begin(), name.begin() + (size - 1), out);
  out[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

bool FileNameOf(HMODULE h, std::u16string* name) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  ModulePtr m = h ? Find(h) : Program();
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return false;
  }
  *name = m->fileName;
  return true;
}

}  // namespace

void RegisterDllMain(DllMainFn fn, const void* dso) {
  Dl_info info{};
  if (!fn || !::dladdr(dso, &info) || !info.dli_fname) return;
  Registration r{fn, dso, Resolved(info.dli_fname), tBatch};
  Loader& l = L();
  std::lock_guard<std::mutex> lock(l.regMu);
  l.registrations.push_back(std::move(r));
}

bool RunPendingAttaches() {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  return RunAttaches(nullptr);
}

std::string LastFailedAttach() {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  return l.lastFailed;
}

void RunDetaches() {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  while (!l.attached.empty()) Detach(l.attached.back(), kStaticReserved);
}

void* NativeHandle(HMODULE h) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  ModulePtr m = Find(h);
  if (!m) return nullptr;
  if (!m->native) {
    // A dependency the loader never opened itself: from now on it stays.
    m->native = ::dlopen(m->file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    m->pinned = m->native != nullptr;
  }
  return m->native;
}

std::string HostFile(HMODULE h) {
  Loader& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  ModulePtr m = Find(h);
  return m ? m->file : std::string();
}

}  // namespace plat::module

namespace mod = plat::module;

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName) {
  if (!fileName) return mod::Fail(ERROR_INVALID_PARAMETER);
  return mod::Load(plat::WideView(fileName), false);
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (!fileName) return mod::Fail(ERROR_INVALID_PARAMETER);
  return mod::Load(plat::AnsiToWide(fileName), false);
}

HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
  if (!fileName || file || (flags & ~DWORD(LOAD_LIBRARY_AS_DATAFILE))) return mod::Fail(ERROR_INVALID_PARAMETER);
  return mod::Load(plat::WideView(fileName), flags & LOAD_LIBRARY_AS_DATAFILE);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  mod::Loader& l = mod::L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  mod::ModulePtr m = mod::Find(module);
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (m->loads) --m->loads;
  if (m->loads || m->pinned || !m->native) return TRUE;
  void* native = m->native;
  m->native = nullptr;
  mod::tFreeing = true;
  ::dlclose(native);
  mod::tFreeing = false;
  mod::Forget(m);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  if (IS_INTRESOURCE(procName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  mod::Loader& l = mod::L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  mod::ModulePtr m = module ? mod::Find(module) : mod::Program();
  if (!m) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* native = m->native;
  const bool borrowed = !native;
  if (borrowed) native = ::dlopen(m->file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  void* sym = native ? ::dlsym(native, procName) : nullptr;
  // dlsym also searches the module's dependencies: only its own exports count.
  Dl_info info{};
  void* where = nullptr;
  bool own = sym && ::dladdr1(sym, &info, &where, RTLD_DL_LINKMAP) && where == mod::LinkMapOf(native);
  if (borrowed && native) ::dlclose(native);
  if (!own) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(sym);
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) { return mod::Handle(moduleName); }

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
  if (!moduleName) return mod::Handle(nullptr);
  return mod::Handle(plat::AnsiToWide(moduleName).c_str());
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::u16string name;
  if (!mod::FileNameOf(module, &name)) return 0;
  return mod::CopyName(name, fileName, size);
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  std::u16string name;
  if (!mod::FileNameOf(module, &name)) return 0;
  return mod::CopyName(plat::WideToAnsi(name), fileName, size);
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE module) {
  mod::Loader& l = mod::L();
  std::lock_guard<std::recursive_mutex> lock(l.mu);
  if (!mod::Find(module)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

UINT WINAPI SetErrorMode(UINT mode) { return mod::gErrorMode.exchange(mode); }
