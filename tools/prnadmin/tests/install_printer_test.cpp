// install-printer: a model needs a sound capability file, a printer is set
// up once, and an install stopped at any point leaves no printer or a
// usable one.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nt/registry.h>
#include <nt/spooler.h>
#include <plat/root.h>
#include <plat/testing.h>
#include <plat/text.h>

#include <crossinstancestore.h>

namespace {

// Runs the installer as a separate process and checks what it leaves behind through the spooler
// API, the model's store entry and the files on disk. SetUp puts a sound capability file in the
// Windows directory, Install builds the arguments, Program runs them, and Lacks, Count and
// StoreEntry look at the result from the test process. A child must have been waited for before
// its result is inspected. The expected counts of 0 and 1 hold only when a test starts on a root
// without printers.
constexpr const char* kModel = "Brevant 1400C";

// The Win32 calls take a non-const WCHAR*, so this needs a named string that outlives the call; a
// temporary does not bind.
WCHAR* W(std::u16string& s) { return s.data(); }

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so callers comparing contents see a
  // mismatch and not an error.
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Host(const std::u16string& win) {
  std::string host;
  EXPECT_EQ(plat::path::ToHost(win, &host), 0u);
  return host;
}

// A program of the build as a process of its own, its standard error kept.
class Program : public plat::testing::Child {
 public:
  // The counter gives each child of this test process its own stderr file, so two Programs in one
  // test do not overwrite each other's messages.
  Program(const std::string& program, const std::vector<std::string>& args)
      : Child(program, args, plat::root::Path() + "/stderr-" + std::to_string(counter_++)) {}
  std::string err() const { return Error(); }

 private:
  static inline int counter_ = 0;
};

std::string Prnadmin() { return plat::testing::ModuleDir() + "/prnadmin"; }

// The port is derived from the name: "Desk" prints to C:\out\Desk.prn, the path Lacks reads back.
// Passing {} for more drops the --capfile option altogether.
std::vector<std::string> Install(const std::string& name, const std::vector<std::string>& more = {"--capfile", "BRV1400.QZC"}) {
  std::vector<std::string> args{"install-printer", "--name", name, "--model", kModel, "--port",
                                "FILE:C:\\out\\" + name + ".prn"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void PutInWindows(const std::string& fileName, const std::string& bytes) {
  // The stream is a temporary, so the file is closed when this statement ends and a process
  // started afterwards sees all its bytes.
  std::ofstream(Host(u"C:\\WINNT\\" + plat::ToUtf16(fileName)), std::ios::binary) << bytes;
}

std::u16string StoreEntry() {
  CISErr e = CISErrOK;
  const std::u16string section = plat::ToUtf16(kModel);
  CrossInstanceStore store(&e, section.c_str(), CISTypeStatmon, u"");
  WCHAR name[64] = {};
  // An empty result means either that the store did not open or that it has no file name for the
  // model.
  if (e != CISErrOK || store.RetrieveStr(u"1QZCFileName", name, 64) != CISErrOK) return {};
  return name;
}

// Takes a plain function pointer, so the lambdas passed in must capture nothing. The first call
// has no buffer: it succeeds only when there is nothing to list, and otherwise reports the bytes
// needed for the second.
size_t Count(DWORD (*enumerate)(LPBYTE, DWORD, LPDWORD, LPDWORD)) {
  DWORD needed = 0, n = 0;
  if (enumerate(nullptr, 0, &needed, &n)) return n;
  std::vector<uint8_t> buf(needed);
  return enumerate(buf.data(), needed, &needed, &n) ? n : 0;
}

size_t Printers() {
  return Count([](LPBYTE b, DWORD s, LPDWORD need, LPDWORD n) -> DWORD {
    return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, b, s, need, n);
  });
}

size_t Drivers() {
  return Count([](LPBYTE b, DWORD s, LPDWORD need, LPDWORD n) -> DWORD {
    return EnumPrinterDriversW(nullptr, nullptr, 3, b, s, need, n);
  });
}

// What the printer lacks of what printing needs; empty when it is usable.
std::string Lacks(const std::string& printer) {
  std::u16string name = plat::ToUtf16(printer);
  HANDLE h = nullptr;
  // The other checks need the open handle, so a missing printer ends the function here; later
  // failures are collected, and the message names them together.
  if (!OpenPrinterW(W(name), &h, nullptr)) return "the printer";
  std::string lacks;
  for (const char16_t* value : {u"SPLUserModePrinterDriver", u"Install Time", u"Printer Model Name", u"QZCFileName"}) {
    DWORD type = 0, size = 0;
    uint8_t buf[256];
    if (GetPrinterDataW(h, const_cast<WCHAR*>(value), &type, buf, sizeof buf, &size) != 0 || size == 0)
      lacks += plat::ToUtf8(value) + " ";
  }
  if (StoreEntry() != u"BRV1400.QZC") lacks += "1QZCFileName ";
  // The RAW bytes of a job reach the file its FILE: port names.
  DOC_INFO_1W doc{const_cast<WCHAR*>(u"Check"), nullptr, const_cast<WCHAR*>(u"RAW")};
  DWORD written = 0;
  char bytes[] = "job";
  // The conditions run in order and stop at the first failure. The file is read only after
  // EndDocPrinter, when the job has ended.
  if (!StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) || !WritePrinter(h, bytes, 3, &written) ||
      !EndDocPrinter(h) || Slurp(Host(u"C:\\out\\" + name + u".prn")) != "job")
    lacks += "its port ";
  ClosePrinter(h);
  return lacks;
}

class InstallPrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream model(PRNADMIN_MODEL_FILE, std::ios::binary);
    ASSERT_TRUE(model) << PRNADMIN_MODEL_FILE;
    sound_.assign(std::istreambuf_iterator<char>(model), std::istreambuf_iterator<char>());
    // The file is only copied here, not recorded for the model, which is why Install passes
    // --capfile by default.
    PutInWindows("BRV1400.QZC", sound_);
  }
  std::string sound_;
};

TEST_F(InstallPrinter, SetsUpAUsablePrinter) {
  Program r(Prnadmin(), Install("Desk"));
  ASSERT_EQ(r.Wait(), 0) << r.err();
  EXPECT_EQ(Lacks("Desk"), "");
}

// The printer data the driver's initialisation writes as the printer is
// added, with its sizes: the graphics driver's name with its terminator,
// the other texts without.
TEST_F(InstallPrinter, PrinterDataHasItsTypesAndSizes) {
  Program r(Prnadmin(), Install("Desk"));
  ASSERT_EQ(r.Wait(), 0) << r.err();
  std::u16string name = u"Desk";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(W(name), &h, nullptr));
  const struct {
    const char16_t* value;
    // Sizes are in bytes of UTF-16: 13 characters of "Brevant 1400C" give 26, while 11 characters
    // and a NUL of "ddipers.DLL" give 24.
    DWORD size;
  } cases[] = {
      {u"SPLUserModePrinterDriver", 24},  // "ddipers.DLL" and its NUL
      {u"Install Time", 48},              // "Wed Jan 02 02:03:55 1980"
      {u"Printer Model Name", 26},        // "Brevant 1400C"
      {u"QZCFileName", 22},               // "BRV1400.QZC"
  };
  for (const auto& c : cases) {
    DWORD type = 0, size = 0;
    uint8_t buf[256];
    EXPECT_EQ(GetPrinterDataW(h, const_cast<WCHAR*>(c.value), &type, buf, sizeof buf, &size), 0u)
        << plat::ToUtf8(c.value);
    EXPECT_EQ(type, DWORD(REG_SZ)) << plat::ToUtf8(c.value);
    EXPECT_EQ(size, c.size) << plat::ToUtf8(c.value);
  }
  ClosePrinter(h);
}

TEST_F(InstallPrinter, ModelWithoutASoundCapabilityFileIsRefusedBeforeAnythingIsAdded) {
  PutInWindows("EMPTY.QZC", "");
  PutInWindows("GARBAGE.QZC", "this is no capability file");
  PutInWindows("CUT.QZC", sound_.substr(0, sound_.size() / 2));
  struct Case {
    std::vector<std::string> options;
    const char* says;
  } cases[] = {
      {{}, "no capability file is installed for model \"Brevant 1400C\""},
      {{"--capfile", "MISSING.QZC"}, "MISSING.QZC of model \"Brevant 1400C\" cannot be read"},
      {{"--capfile", "EMPTY.QZC"}, "EMPTY.QZC is unsound"},
      {{"--capfile", "GARBAGE.QZC"}, "GARBAGE.QZC is unsound"},
      {{"--capfile", "CUT.QZC"}, "CUT.QZC is unsound"},
  };
  // The cases share the name "Desk", which works only because a refused install leaves no printer;
  // otherwise the next case would meet one that exists.
  for (auto& c : cases) {
    SCOPED_TRACE(c.says);
    Program r(Prnadmin(), Install("Desk", c.options));
    EXPECT_EQ(r.Wait(), 1);
    EXPECT_NE(r.err().find(c.says), std::string::npos) << r.err();
    EXPECT_NE(r.err().find("printer \"Desk\" not installed"), std::string::npos) << r.err();
    EXPECT_EQ(Printers(), 0u);
    EXPECT_EQ(Drivers(), 0u);
    EXPECT_EQ(StoreEntry(), u"");
  }
}

TEST_F(InstallPrinter, ModelInstalledWithItsFileNeedsNoCapfileOption) {
  // Installing the model file through this program takes the place of --capfile: the next install
  // must find the file name without being told.
  Program capdb(PRNADMIN_CAPDB, {"install", PRNADMIN_MODEL_FILE, "BRV1400.QZC"});
  ASSERT_EQ(capdb.Wait(), 0) << capdb.err();
  Program r(Prnadmin(), Install("Desk", {}));
  ASSERT_EQ(r.Wait(), 0) << r.err();
  EXPECT_EQ(Lacks("Desk"), "");
}

TEST_F(InstallPrinter, SecondInstallSaysThePrinterExists) {
  Program first(Prnadmin(), Install("Desk"));
  ASSERT_EQ(first.Wait(), 0) << first.err();
  Program second(Prnadmin(), Install("Desk", {"--capfile", "OTHER.QZC"}));
  PutInWindows("OTHER.QZC", sound_);
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_NE(second.err().find("printer \"Desk\" already exists"), std::string::npos) << second.err();
  EXPECT_EQ(Printers(), 1u);
  EXPECT_EQ(Lacks("Desk"), "");  // still the first install's, with its file
}

// Killed anywhere from its start to its end, an install leaves either no
// printer or one that prints; one that left none can be run again.
TEST_F(InstallPrinter, KilledAtRandomPointsLeavesNoPrinterOrAUsableOne) {
  const auto begin = std::chrono::steady_clock::now();
  {
    Program whole(Prnadmin(), Install("Timed"));
    ASSERT_EQ(whole.Wait(), 0) << whole.err();
  }
  // The span covers process start as well as the install, so the delays drawn below can fall
  // before the installer has done anything or near its end.
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
  // The fixed seed repeats the same draws for the same span, but the kill points still move with
  // the measured time.
  std::mt19937 random(29);
  int none = 0, usable = 0;
  for (int i = 0; i < 15; ++i) {
    const std::string name = "P" + std::to_string(i);
    {
      Program r(Prnadmin(), Install(name));
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<int64_t>(0, span.count())(random)));
      r.Kill();
      // The killed process must be gone before the printer is looked up, or it could still change
      // what the checks see.
      r.Wait();
    }
    std::u16string wide = plat::ToUtf16(name);
    HANDLE h = nullptr;
    if (!OpenPrinterW(W(wide), &h, nullptr)) {
      ++none;
      Program again(Prnadmin(), Install(name));
      ASSERT_EQ(again.Wait(), 0) << again.err();
    } else {
      ClosePrinter(h);
      ++usable;
    }
    // Reached on both paths: a printer that survived the kill and one made by the second run must
    // both print.
    EXPECT_EQ(Lacks(name), "") << name;
  }
  EXPECT_EQ(none + usable, 15);
}

}  // namespace
