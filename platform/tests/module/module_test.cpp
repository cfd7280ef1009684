/*
 * Drives the loader through the Win32 module calls and checks what they leave behind. The evidence
 * is of three kinds: returned handles with the last error, the lines that the test modules and
 * programs append to dllmain.log, and a dlopen probe for what the process still has mapped. The
 * log grows through a test, so a later expectation repeats the earlier lines, and a test that
 * compares it needs a root folder with no old log. Tests of program start and end run a child
 * process under the same root and read the log after it has exited.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <plat/module.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

namespace {

using Lines = std::vector<std::string>;

// Reads the file afresh at each call. If no DllMain has logged yet there is no file, the stream
// fails to open and the result is empty, which some tests use as proof that no attach ran.
Lines Log() {
  Lines out;
  std::ifstream f(plat::root::Path() + "/dllmain.log");
  for (std::string line; std::getline(f, line);) out.push_back(line);
  return out;
}

// Is the shared object in the process, whatever the loader thinks?
bool Resident(const std::string& so) {
  // RTLD_NOLOAD gives a handle just when the object is already mapped, but that handle is a
  // reference of its own. Without the dlclose below, the probe itself would keep the module in the
  // process and spoil later checks.
  void* h = ::dlopen((plat::testing::ModuleDir() + "/" + so).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

typedef int (*ValueFn)();

int Call(HMODULE h, const char* name) {
  // The step through void (*)() keeps compilers from warning about a cast between unlike function
  // types. A name that is not found gives -1, which differs from the 7, 42 and 43 that the test
  // modules return.
  auto fn = reinterpret_cast<ValueFn>(reinterpret_cast<void (*)()>(GetProcAddress(h, name)));
  return fn ? fn() : -1;
}

// Two loads of one module need two frees: the first one lowers the count and the second one
// detaches and unmaps.
TEST(LoadLibrary, AttachesOnceAndDetachesAtTheLastFree) {
  HMODULE a = LoadLibraryW(u"testmod.dll");
  ASSERT_NE(a, nullptr);
  HMODULE b = LoadLibraryW(u"TESTMOD.DLL");
  EXPECT_EQ(a, b);
  // The mask drops bits 16 to 27, where k sits: 0x10030000 & 0xF000FFFF is 0x10000000. A handle
  // off the 64 KB grid, or one with another top digit, would not match.
  EXPECT_EQ(HandleToUlong(a) & 0xF000FFFF, 0x10000000u);  // 0x10000000 + k * 0x10000
  EXPECT_EQ(Log(), Lines{"testmod attach dynamic"});
  EXPECT_EQ(GetModuleHandleW(u"testmod"), a);  // not counted

  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(Log(), Lines{"testmod attach dynamic"});
  EXPECT_TRUE(Resident("testmod.so"));
  // The handle and its code must still work here, since the second load holds a reference.
  EXPECT_EQ(Call(a, "testmod_value"), 42);

  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(Log(), (Lines{"testmod attach dynamic", "testmod detach dynamic"}));
  EXPECT_FALSE(Resident("testmod.so"));
  EXPECT_EQ(GetModuleHandleW(u"testmod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  // The count reached zero above, so the old handle names no module and a further free must fail
  // instead of detaching again.
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

  HMODULE c = LoadLibraryW(u"testmod.dll");  // a fresh load attaches again
  ASSERT_NE(c, nullptr);
  // Attach, detach and the new attach make three lines. Had the loader kept the module's old
  // state, the second attach would be absent.
  EXPECT_EQ(Log().size(), 3u);
  EXPECT_TRUE(FreeLibrary(c));
  EXPECT_EQ(Log().back(), "testmod detach dynamic");
}

// The first load is held through the whole table. The good names must then give that same handle,
// and the log at the end must show one attach and one detach however many names were tried.
TEST(LoadLibrary, NamesMapToTheModuleFolderByBaseName) {
  HMODULE h = LoadLibraryW(u"testmod.dll");
  ASSERT_NE(h, nullptr);
  // 300 letters and ".dll" make 304 characters, more than MAX_PATH (260), so the name is refused
  // for its length before the question of whether it exists.
  const std::u16string tooLong = std::u16string(300, u'a') + u".dll";
  struct Case {
    std::u16string name;
    DWORD error;  // 0: the module
  };
  // Folders before the last slash of either kind are dropped and case is ignored. No extension, a
  // bare dot, .dll, .drv and .exe lead to the same module, while .so and .txt do not, although the
  // host file is testmod.so. Names with nothing left as a base, such as ".dll" or "C:\dir\", are
  // not found.
  const Case cases[] = {
      {u"TESTMOD.DLL", 0},
      {u"TestMod", 0},
      {u"testmod.", 0},
      {u"testmod.drv", 0},
      {u"testmod.EXE", 0},
      {u"C:\\WINNT\\system32\\testmod.dll", 0},
      {u"..\\..\\testmod.dll", 0},
      {u"D:/x/y/TESTMOD.dll", 0},
      {u"testmod.so", ERROR_MOD_NOT_FOUND},
      {u"testmod.txt", ERROR_MOD_NOT_FOUND},
      {u"nosuch.dll", ERROR_MOD_NOT_FOUND},
      {u"", ERROR_MOD_NOT_FOUND},
      {u".dll", ERROR_MOD_NOT_FOUND},
      {u"C:\\dir\\", ERROR_MOD_NOT_FOUND},
      {u"..", ERROR_MOD_NOT_FOUND},
      {tooLong, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plat::ToUtf8(c.name));
    // Cleared so that an error left by the row before cannot pass for this one's.
    SetLastError(0);
    HMODULE got = LoadLibraryW(c.name.c_str());
    if (c.error) {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(GetModuleHandleW(c.name.c_str()), nullptr);
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      EXPECT_EQ(got, h);
      EXPECT_EQ(GetModuleHandleW(c.name.c_str()), h);
      // Gives back the reference of this row's load. GetModuleHandleW took none, so the count is
      // one again for the next row.
      FreeLibrary(got);
    }
  }
  EXPECT_EQ(LoadLibraryA("TESTMOD.DLL"), h);
  FreeLibrary(h);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // This drops the reference from the top of the test, the last one left, so the detach line
  // appears now.
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), (Lines{"testmod attach dynamic", "testmod detach dynamic"}));
}

// A module whose DllMain refuses the attach still gets a detach call, and then must be gone from
// both the loader and the process. The second round shows that the failure is not remembered: the
// module is mapped and attached anew, which gives four log lines for two loads.
TEST(LoadLibrary, AFailedAttachFailsTheLoadAndLeavesNothingLoaded) {
  for (int round = 0; round < 2; ++round) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"failmod.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    EXPECT_FALSE(Resident("failmod.so"));
    EXPECT_EQ(GetModuleHandleW(u"failmod.dll"), nullptr);
  }
  EXPECT_EQ(Log(), (Lines{"failmod attach dynamic", "failmod detach dynamic", "failmod attach dynamic",
                          "failmod detach dynamic"}));
}

// The order of detaches mirrors that of attaches, so usesdep can still use depmod in its own
// detach.
TEST(LoadLibrary, DependenciesAttachFirstAndDetachLast) {
  HMODULE h = LoadLibraryW(u"usesdep.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Log(), (Lines{"depmod attach dynamic", "usesdep attach dynamic"}));
  // Nothing here loaded depmod by name. It came in as a dependency, yet the loader knows it as a
  // module with a handle of its own.
  HMODULE dep = GetModuleHandleW(u"depmod.dll");
  EXPECT_NE(dep, nullptr);
  EXPECT_NE(dep, h);
  // usesdep_value adds 1 to what depmod returns: 42 + 1 = 43, so the link between the two works.
  EXPECT_EQ(Call(h, "usesdep_value"), 43);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), (Lines{"depmod attach dynamic", "usesdep attach dynamic", "usesdep detach dynamic",
                          "depmod detach dynamic"}));
  EXPECT_FALSE(Resident("usesdep.so"));
  EXPECT_FALSE(Resident("depmod.so"));
}

TEST(LoadLibrary, ALibraryStillNeededStaysAttached) {
  // depmod is loaded first on purpose: when usesdep then brings it in as a dependency, it must not
  // attach a second time. The log has one attach line for it.
  HMODULE dep = LoadLibraryW(u"depmod");
  HMODULE user = LoadLibraryW(u"usesdep");
  ASSERT_NE(dep, nullptr);
  ASSERT_NE(user, nullptr);
  EXPECT_TRUE(FreeLibrary(dep));  // usesdep links it: it stays, attached
  EXPECT_EQ(Log(), (Lines{"depmod attach dynamic", "usesdep attach dynamic"}));
  EXPECT_TRUE(Resident("depmod.so"));
  // Freeing usesdep ends the last need for depmod, so both detach here, the user before the
  // library it uses.
  EXPECT_TRUE(FreeLibrary(user));
  EXPECT_EQ(Log(), (Lines{"depmod attach dynamic", "usesdep attach dynamic", "usesdep detach dynamic",
                          "depmod detach dynamic"}));
  EXPECT_FALSE(Resident("depmod.so"));
}

// usesfaildep leaves no line in the log: its dependency fails first, so its own DllMain is not
// called, and both objects are unmapped.
TEST(LoadLibrary, AFailingDependencyFailsTheLoad) {
  EXPECT_EQ(LoadLibraryW(u"usesfaildep.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(Log(), (Lines{"faildep attach dynamic", "faildep detach dynamic"}));
  EXPECT_FALSE(Resident("usesfaildep.so"));
  EXPECT_FALSE(Resident("faildep.so"));
}

TEST(LoadLibrary, BadModuleFilesFailCleanly) {
  // A module folder of the test's own, with files that are not libraries.
  const std::string dir = plat::root::Path() + "/mods";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/garbage.so") << "not a shared object";
  std::ofstream(dir + "/empty.so");
  // The literal is split because a hex escape takes in every hex digit that follows, and the E of
  // "ELF" is one. The file holds the four ELF magic bytes and nothing more.
  std::ofstream(dir + "/truncated.so") << "\x7f" "ELF";
  // From here names are looked up in this folder. testmod.dll, which other tests load, is then not
  // found, so the setting replaces the usual folder instead of adding to it.
  ASSERT_TRUE(plat::machine::Set("ModuleDir", dir));
  struct Case {
    const char16_t* name;
    DWORD error;
  };
  // Files without the ELF magic, the empty one included, count as a bad format. The truncated file
  // has the magic but still cannot be loaded, and is reported as not found.
  for (const Case& c : {Case{u"garbage.dll", ERROR_BAD_EXE_FORMAT}, Case{u"EMPTY", ERROR_BAD_EXE_FORMAT},
                        Case{u"truncated.dll", ERROR_MOD_NOT_FOUND}, Case{u"testmod.dll", ERROR_MOD_NOT_FOUND}}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error) << plat::ToUtf8(c.name);
  }
  EXPECT_NE(LoadLibraryW(u"kernel32.dll"), nullptr);  // the platform is found wherever it is
}

TEST(LoadLibrary, AModuleWithoutDllMainJustLoads) {
  HMODULE h = LoadLibraryW(u"PlainMod.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Call(h, "plainmod_value"), 7);
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_FALSE(Resident("plainmod.so"));
  EXPECT_TRUE(Log().empty());
}

// A data load and an ordinary load share one handle and one count. The attach waits for the first
// ordinary load, and a module that was loaded just as data goes away without a detach.
TEST(LoadLibrary, AsDataFileRunsNoDllMainUntilAnOrdinaryLoad) {
  HMODULE data = LoadLibraryExW(u"testmod.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(Log().empty());
  HMODULE code = LoadLibraryExW(u"testmod.dll", nullptr, 0);
  EXPECT_EQ(code, data);
  EXPECT_EQ(Log(), Lines{"testmod attach dynamic"});
  EXPECT_TRUE(FreeLibrary(code));
  // Both references must be given back before the log is compared, as the data load holds the
  // module too.
  EXPECT_TRUE(FreeLibrary(data));
  EXPECT_EQ(Log(), (Lines{"testmod attach dynamic", "testmod detach dynamic"}));

  data = LoadLibraryExW(u"testmod.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_TRUE(FreeLibrary(data));  // never attached: no detach either
  EXPECT_EQ(Log().size(), 2u);
  EXPECT_FALSE(Resident("testmod.so"));

  // A flag value that is not supported and a file handle other than null are both refused as bad
  // parameters.
  EXPECT_EQ(LoadLibraryExW(u"testmod.dll", nullptr, 0x8), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(LoadLibraryExW(u"testmod.dll", INVALID_HANDLE_VALUE, 0), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(LoadLibrary, LoadedModulesDetachAtProcessEnd) {
  // A process without the platform's main: its exit runs the detach, while
  // the module's static objects still live.
  plat::testing::Child child("loadnomain", {});
  EXPECT_EQ(child.Wait(), 0);
  // The load was dynamic, but the detach comes from process exit and so says "static". The exact
  // match also proves the order at exit: had the module's static objects been destroyed first, the
  // line would end in "without-statics".
  EXPECT_EQ(Log(), (Lines{"testmod attach dynamic", "testmod detach static"}));
}

TEST(GetProcAddress, OwnExportsByNarrowName) {
  HMODULE h = LoadLibraryW(u"testmod.dll");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Call(h, "testmod_value"), 42);
  struct Case {
    HMODULE module;
    const char* name;
    DWORD error;
  };
  // The lookup covers the module's own exports, not those of its dependencies. MAKEINTRESOURCEA(1)
  // is a small number in a pointer's place, so it must not be read as a string. A null module
  // means the program. With the last handle, which belongs to no module, the error is about the
  // module and not about the name.
  const Case cases[] = {
      {h, "no_such_entry", ERROR_PROC_NOT_FOUND},
      {h, "GetLastError", ERROR_PROC_NOT_FOUND},  // a dependency's export, not the module's
      {h, MAKEINTRESOURCEA(1), ERROR_PROC_NOT_FOUND},
      {h, nullptr, ERROR_PROC_NOT_FOUND},
      {nullptr, "CreateMutexW", ERROR_PROC_NOT_FOUND},  // the program exports nothing of that name
      {HandleFrom32<HMODULE>(0x7FF00000), "testmod_value", ERROR_MOD_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(c.module, c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  FreeLibrary(h);
}

// The system library names stand for one module, the platform itself, so each gives the handle k
// whatever its case, folder or extension.
TEST(ModuleNames, PlatformAliasesAreThePlatformLibrary) {
  HMODULE k = LoadLibraryW(u"kernel32.dll");
  ASSERT_NE(k, nullptr);
  for (const char16_t* name : {u"KERNEL32", u"user32.dll", u"GDI32.DLL", u"advapi32", u"spoolss.dll", u"winspool.drv",
                               u"WINSPOOL.DRV", u"c:\\winnt\\system32\\Kernel32.dll", u"platform.dll"}) {
    SCOPED_TRACE(plat::ToUtf8(name));
    EXPECT_EQ(GetModuleHandleW(name), k);
    HMODULE again = LoadLibraryW(name);
    EXPECT_EQ(again, k);
    EXPECT_TRUE(FreeLibrary(again));
  }
  // A looked-up address must equal the one the program links to, so that both ways reach the same
  // function.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(k, "CreateMutexW")), reinterpret_cast<void*>(&CreateMutexW));
  // This load has no matching free. That does no harm, since the platform stays loaded whatever
  // its count.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(u"winspool.drv"), "GetModuleHandleW")),
            reinterpret_cast<void*>(&GetModuleHandleW));
  WCHAR name[MAX_PATH];
  // 18 characters for "C:\WINNT\system32\" and 12 for "kernel32.dll" make 30, without the
  // terminator. The name stays kernel32.dll although winspool.drv was the last alias loaded.
  EXPECT_EQ(GetModuleFileNameW(k, name, MAX_PATH), 30u);
  EXPECT_EQ(std::u16string(name), u"C:\\WINNT\\system32\\kernel32.dll");
  EXPECT_TRUE(FreeLibrary(k));
  EXPECT_EQ(GetModuleHandleW(u"kernel32"), k);  // the platform never goes
}

TEST(ModuleNames, TheProgramAndHostFiles) {
  const HMODULE program = HandleFrom32<HMODULE>(0x00400000);
  EXPECT_EQ(GetModuleHandleW(nullptr), program);
  EXPECT_EQ(GetModuleHandleA(nullptr), program);
  EXPECT_EQ(GetModuleHandleW(u"PLATFORM_MODULE_TESTS.EXE"), program);
  WCHAR name[MAX_PATH];
  GetModuleFileNameW(nullptr, name, MAX_PATH);
  EXPECT_EQ(std::u16string(name), u"C:\\WINNT\\system32\\platform_module_tests.exe");
  // Freeing the program succeeds but unloads nothing: its native handle is still there afterwards.
  EXPECT_TRUE(FreeLibrary(program));
  EXPECT_NE(plat::module::NativeHandle(program), nullptr);

  HMODULE h = LoadLibraryW(u"testmod");
  ASSERT_NE(h, nullptr);
  GetModuleFileNameW(h, name, MAX_PATH);
  EXPECT_EQ(std::u16string(name), u"C:\\WINNT\\system32\\testmod.dll");
  char buf[PATH_MAX];
  // HostFile gives the resolved path, so the expected one goes through realpath too. Otherwise a
  // link in the module folder's path would make the two differ. realpath needs a buffer of
  // PATH_MAX bytes.
  ASSERT_NE(::realpath((plat::testing::ModuleDir() + "/testmod.so").c_str(), buf), nullptr);
  EXPECT_EQ(plat::module::HostFile(h), buf);
  void* native = plat::module::NativeHandle(h);
  ASSERT_NE(native, nullptr);
  EXPECT_NE(::dlsym(native, "testmod_value"), nullptr);
  // For a handle of no module, these two helpers answer with null and an empty path.
  EXPECT_EQ(plat::module::NativeHandle(HandleFrom32<HMODULE>(0x7FF00000)), nullptr);
  EXPECT_EQ(plat::module::HostFile(HandleFrom32<HMODULE>(0x7FF00000)), "");
  FreeLibrary(h);
}

TEST(GetModuleFileName, CountsAndTruncation) {
  HMODULE h = LoadLibraryW(u"testmod.dll");
  ASSERT_NE(h, nullptr);
  // With its terminator the name needs 30 units, so 30 is the smallest buffer that holds it whole.
  const std::u16string full = u"C:\\WINNT\\system32\\testmod.dll";  // 29 characters
  struct Case {
    DWORD size;
    DWORD result;
    std::u16string text;
    bool truncated;
  };
  // A result below the size means the name is complete, and a result equal to the size means it
  // was cut. At size 29 the buffer takes 28 characters and a terminator and the result is 29, the
  // same number as for a full copy, so the last error has to tell them apart. Size 5 leaves room
  // for the four characters of "C:\W", and size 1 for the terminator alone.
  const Case cases[] = {
      {64, 29, full, false},
      {30, 29, full, false},
      {29, 29, full.substr(0, 28), true},
      {5, 5, u"C:\\W", true},
      {1, 1, u"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WCHAR w[64];
    char a[64];
    // A full copy must leave the last error alone, so it is set to 0 before each of the two calls.
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(h, w, c.size), c.result);
    EXPECT_EQ(GetLastError(), c.truncated ? DWORD(ERROR_INSUFFICIENT_BUFFER) : 0u);
    EXPECT_EQ(std::u16string(w), c.text);
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(h, a, c.size), c.result);
    EXPECT_EQ(GetLastError(), c.truncated ? DWORD(ERROR_INSUFFICIENT_BUFFER) : 0u);
    EXPECT_EQ(plat::ToUtf16(a), c.text);
  }
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was. The x
  // would show a write.
  WCHAR untouched[4] = {u'x', 0};
  EXPECT_EQ(GetModuleFileNameW(h, untouched, 0), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(untouched[0], u'x');
  EXPECT_EQ(GetModuleFileNameW(h, nullptr, 10), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetModuleFileNameW(HandleFrom32<HMODULE>(0x7FF00000), untouched, 4), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  FreeLibrary(h);
}

TEST(ModuleCalls, ThreadNotificationsAndErrorMode) {
  HMODULE h = LoadLibraryW(u"testmod.dll");
  // testmod's DllMain has made this call during its attach, so a repeat must succeed as well.
  EXPECT_TRUE(DisableThreadLibraryCalls(h));
  EXPECT_TRUE(DisableThreadLibraryCalls(GetModuleHandleW(nullptr)));
  EXPECT_FALSE(DisableThreadLibraryCalls(HandleFrom32<HMODULE>(0x7FF00000)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  FreeLibrary(h);
  // SetErrorMode returns the mode it replaces. The 0 here needs a process in which no mode was set
  // before, and the second call reads the flags back and puts 0 in place again.
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX), 0u);
  EXPECT_EQ(SetErrorMode(0), UINT(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX));
}

// depmod is linked at build time and attaches before wWinMain as "static". testmod is loaded at
// run time and left loaded, so its attach says "dynamic" and its detach, made by the process end,
// says "static". The detaches run in reverse order of the attaches.
TEST(Programs, BuildTimeLibrariesAttachBeforeWinMainAndDetachAfter) {
  plat::testing::Child plain("modprog", {"hello"});
  EXPECT_EQ(plain.Wait(), 5);
  const Lines expected = {"depmod attach static", "modprog wWinMain hello", "testmod attach dynamic",
                          "testmod detach static", "depmod detach static"};
  EXPECT_EQ(Log(), expected);

  // The second child appends to the same file, so without this its lines would follow those of the
  // first.
  std::remove((plat::root::Path() + "/dllmain.log").c_str());
  plat::testing::Child exiting("modprog", {"exit"});
  EXPECT_EQ(exiting.Wait(), 6);  // ExitProcess runs the detaches too
  EXPECT_EQ(Log(), (Lines{"depmod attach static", "modprog wWinMain exit", "testmod attach dynamic",
                          "testmod detach static", "depmod detach static"}));
}

// A build-time library that refuses its attach ends the process with an error code. The log has no
// wWinMain line, and the library that failed still gets its detach.
TEST(Programs, AFailedAttachEndsTheProgramBeforeWinMain) {
  plat::testing::Child child("faildepprog", {"x"});
  const int code = child.Wait();
  EXPECT_NE(code, 0);
  EXPECT_EQ(code, 0x42);
  EXPECT_EQ(Log(), (Lines{"faildep attach static", "faildep detach static"}));
}

}  // namespace
