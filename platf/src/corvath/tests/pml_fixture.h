// Printer management under test: the first model's capabilities with a
// chosen object table, option word and frame record; a spooler printer on
// a file port that receives in-band writes; and a recording stand-in for
// the client libraries, reached by the calls table the binder is given.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nt/file.h>
#include <nt/spooler.h>
#include <plat/root.h>

#include "pml_binder.h"
// After the platform headers: the fixture holds a static local.
#include "caps_fixture.h"

namespace pmltest {

using Bytes = std::vector<uint8_t>;

// Drops const for interfaces that take writable strings. The argument is often a literal, so the
// callee must not write through the pointer.
inline WCHAR* W(const char16_t* s) { return const_cast<WCHAR*>(s); }

// The defaults describe a network-style setup: object table 1, no option or path bits, and no
// frame record. A test changes just the fields it is about.
struct PmlCapsChanges {
  uint32_t selector = 1;
  uint32_t option1 = 0;
  uint32_t pathFlags1 = 0;
  std::optional<Bytes> frameRecord;  // type 6
  const char* pens1 = "KC";
  const char* pens2 = "M";
};

// Four counted strings of 16 data bytes and a 16-bit length.
inline Bytes FrameRecord(const std::vector<std::pair<std::string, uint16_t>>& strings) {
  Bytes b;
  for (auto& [text, length] : strings) {
    Bytes data(16, 0);
    // Longer text is cut at 16 bytes and shorter text keeps the zero padding. The length is stored
    // as given, not taken from the text, so a test can choose a value that disagrees with it.
    std::memcpy(data.data(), text.data(), std::min<size_t>(text.size(), 16));
    b.insert(b.end(), data.begin(), data.end());
    captest::Add16(b, length);
  }
  return b;
}

// Every event type described (priority = type), so that any event can be added.
inline std::unique_ptr<VPCapabilities> PmlCaps(const PmlCapsChanges& c, long* err) {
  // The model file's records are changed in memory and packed into a new image, so a test's
  // changes do not reach the file itself.
  auto records = captest::Records(captest::ModelFile());
  captest::Bytes& main = captest::RecordOf(records, kCapMainRecord);
  auto put32 = [&](uint32_t at, uint32_t v) {
    // Stores the low byte first: 0x12345 becomes 45 23 01 00.
    for (int i = 0; i < 4; ++i) main[at + i] = uint8_t(v >> (8 * i));
  };
  // Event 5, for example, gets the four words 5, 5, 0 and 105.
  for (uint32_t t = 0; t < capfmt::kEventCount; ++t) {
    const uint32_t at = capfmt::kEventTable + capfmt::kEventSize * t;
    put32(at, t);
    put32(at + 4, t);
    put32(at + 8, 0);
    put32(at + 12, 100 + t);
  }
  put32(capfmt::kObjectTable, c.selector);
  put32(capfmt::kOption1, c.option1);
  put32(capfmt::kDataPath + 4, c.pathFlags1);
  std::memset(&main[capfmt::kPens1], 0, 16);
  // The terminator is not copied; the zeros filled in above end the text, so it must stay shorter
  // than the field.
  std::memcpy(&main[capfmt::kPens1], c.pens1, std::strlen(c.pens1));
  std::memcpy(&main[capfmt::kPens2], c.pens2, std::strlen(c.pens2));
  // Erasing and appending can move the records, so the reference to the main record must not be
  // used from here on. Removing the model's own frame record first means that one is present just
  // when the test supplies it.
  std::erase_if(records, [](auto& r) { return r.first == kFrameRecordType; });
  if (c.frameRecord) records.emplace_back(kFrameRecordType, *c.frameRecord);
  return captest::Open(captest::Image(records), err);
}

constexpr char16_t kPrinter[] = u"PML Test Printer";
constexpr char16_t kOtherPrinter[] = u"PML Other Printer";
constexpr char16_t kPrinterPort[] = u"C:\\out\\pml.prn";
constexpr char16_t kOtherPort[] = u"C:\\out\\other.prn";

// Two spooler printers of the model on file ports.
inline void AddPrinters() {
  DRIVER_INFO_3W d{};
  d.cVersion = 2;
  d.pName = W(u"Brevant 1400C");
  d.pDriverPath = W(u"ddipers.DLL");
  d.pDataFile = W(u"BRV1400.QZC");
  d.pConfigFile = W(u"brvnoui.DLL");
  // The driver comes first because the printers below name it. The assertions return from this
  // function alone, so the caller has to check for a fatal failure itself.
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
  CreateDirectoryW(u"C:\\out", nullptr);
  for (auto [name, port] : {std::pair{kPrinter, kPrinterPort}, {kOtherPrinter, kOtherPort}}) {
    PORT_INFO_1W pi{W(port)};
    // The port must exist before the printer that prints to it.
    ASSERT_TRUE(AddPortExW(nullptr, 1, reinterpret_cast<LPBYTE>(&pi), W(u"Local Port"))) << GetLastError();
    PRINTER_INFO_2W p{};
    p.pPrinterName = W(name);
    p.pPortName = W(port);
    p.pDriverName = W(u"Brevant 1400C");
    p.pPrintProcessor = W(u"BrvPrint");
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, nullptr) << GetLastError();
    // Closing gives back the handle; the printer stays installed for the spooler to find by name.
    ClosePrinter(h);
  }
}

// Reads all that the spooler has written to the port's file. A file that does not exist gives an
// empty result, the same as a port that received nothing.
inline Bytes PortBytes(const char16_t* port = kPrinterPort) {
  std::string host;
  plat::path::ToHost(port, &host);
  std::ifstream f(host, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The client libraries as a recording printer: objects by identifier
// (local) or by tag (network), a call log, queued traps, chosen failures.
struct FakePrinter {
  std::vector<std::string> log;
  std::map<std::string, uint32_t> values;      // by hex identifier
  std::map<std::string, std::string> texts;    // by hex identifier, symbol set included
  std::map<WORD, uint32_t> netValues;          // by tag
  std::map<WORD, std::string> netTexts;        // by tag, symbol set included
  // Negative entries make a read fail; others are used up and the read then goes on as usual.
  std::map<std::string, std::vector<LONG>> getResults;  // consumed in order, by hex identifier
  std::vector<std::pair<WORD, uint32_t>> traps;  // tag, value
  std::vector<LONG> readTrapResults;             // consumed before traps
  // A negative value makes registration fail with that code. Otherwise the local call returns it,
  // while the network call returns 1.
  LONG registerResult = 1;
  LONG netStatus = 2;
  LONG setResult = 1;
  // Raised before use, so the first handle is 1. Local and network clients draw from the same
  // sequence.
  WORD nextHandle = 0;
  PMLCALLBACK lastCallback = nullptr;
};

// The calls table holds plain function pointers, which carry no object, so the fakes find the
// current printer through this one shared pointer.
inline FakePrinter*& CurrentFake() {
  static FakePrinter* fake = nullptr;
  return fake;
}

inline std::string Hex(const BYTE* b, size_t n) {
  std::string s;
  char x[4];
  for (size_t i = 0; i < n; ++i) {
    // Two digits and the terminator fit the four-byte buffer. The leading zero is kept so that
    // identifiers of different bytes cannot give the same key.
    std::snprintf(x, sizeof x, "%02x", b[i]);
    s += x;
  }
  return s;
}

namespace fake {

// Valid just between SetUp and TearDown, since it follows the pointer unchecked. A binder
// unregisters its clients when destroyed, so it has to be gone before TearDown clears the pointer.
inline FakePrinter& F() { return *CurrentFake(); }

inline LONG WINAPI Register(BYTE port, HWND, WORD, PMLCALLBACK cb, WORD* client) {
  F().log.push_back("register " + std::to_string(port));
  // The attempt is logged even when it fails, and the caller's handle is left as it was.
  if (F().registerResult < 0) return F().registerResult;
  *client = ++F().nextHandle;
  F().lastCallback = cb;
  return F().registerResult;
}
inline void WINAPI UnRegister(WORD client) { F().log.push_back("unregister " + std::to_string(client)); }
// Takes the next prepared result for this identifier. Zero, also given when none is left, lets the
// read go on, so a list of two failures makes the third read succeed.
inline LONG TakeGetResult(const std::string& id) {
  auto it = F().getResults.find(id);
  if (it == F().getResults.end() || it->second.empty()) return 0;
  LONG r = it->second.front();
  it->second.erase(it->second.begin());
  return r;
}
inline LONG WINAPI GetObjectValue(WORD, const BYTE* id, WORD idLength, BYTE* value, WORD size, BYTE* type,
                                  WORD* length) {
  const std::string key = Hex(id, idLength);
  F().log.push_back("get " + key);
  // A prepared failure wins over any stored value; after it text is looked up before numbers.
  if (LONG r = TakeGetResult(key); r < 0) return r;
  if (auto t = F().texts.find(key); t != F().texts.end()) {
    const size_t n = std::min<size_t>(t->second.size(), size);
    std::memcpy(value, t->second.data(), n);
    *type = PML_TYPE_STRING;
    *length = WORD(n);
    return LONG(n);
  }
  // An identifier without a stored value reads as zero, because the lookup creates it. The value
  // buffer must have room for four bytes.
  const uint32_t v = F().values[key];
  std::memcpy(value, &v, 4);
  *type = PML_TYPE_UNSIGNED;
  *length = 4;
  return 4;
}
inline LONG WINAPI SetObjectValue(WORD, const BYTE* id, WORD idLength, const BYTE* value, BYTE, int valueLength,
                                  BYTE* reply, int replySize, WORD* replyLength) {
  const std::string key = Hex(id, idLength);
  F().log.push_back("set " + key + " " + Hex(value, size_t(valueLength)));
  // The call is logged before the failure is returned, so a test can see what was attempted.
  if (F().setResult < 0) return F().setResult;
  // The reply echoes the value sent, as from a printer that accepted it unchanged.
  std::memcpy(reply, value, size_t(std::min(valueLength, replySize)));
  *replyLength = WORD(valueLength);
  return 1;
}
inline LONG WINAPI EnableNotification(WORD, const BYTE* id, WORD idLength, WORD tag) {
  F().log.push_back("enable " + Hex(id, idLength) + " " + std::to_string(tag));
  return 1;
}
inline LONG WINAPI DisableNotification(WORD, const BYTE* id, WORD idLength) {
  F().log.push_back("disable " + Hex(id, idLength));
  return 1;
}
// Serves both trap readers. A prepared result comes first and leaves the waiting traps alone; then
// the oldest trap is delivered with result 1. Zero means that none is waiting, which lets a reader
// that loops stop.
inline LONG PopTrap(WORD* tag, BYTE* value, BYTE* type, WORD* length) {
  if (!F().readTrapResults.empty()) {
    LONG r = F().readTrapResults.front();
    F().readTrapResults.erase(F().readTrapResults.begin());
    return r;
  }
  if (F().traps.empty()) return 0;
  auto [t, v] = F().traps.front();
  F().traps.erase(F().traps.begin());
  *tag = t;
  std::memcpy(value, &v, 4);
  *type = PML_TYPE_UNSIGNED_8;
  *length = 4;
  return 1;
}
inline LONG WINAPI ReadTrap(WORD, WORD* tag, BYTE* value, WORD, WORD* length, BYTE* type) {
  return PopTrap(tag, value, type, length);
}
inline LONG WINAPI NetRegister(NETPMLCALLBACK cb, WORD* handle, const WCHAR*) {
  F().log.push_back("netregister");
  if (F().registerResult < 0) return F().registerResult;
  *handle = ++F().nextHandle;
  F().lastCallback = cb;
  return 1;
}
inline LONG WINAPI NetUnRegister(WORD h) {
  F().log.push_back("netunregister " + std::to_string(h));
  return 1;
}
inline LONG WINAPI NetReadTrap(WORD, WORD* tag, BYTE* value, WORD, WORD* length, BYTE* type) {
  return PopTrap(tag, value, type, length);
}
inline LONG WINAPI NetGetObjectValue(WORD h, WORD tag, BYTE* value, WORD size, BYTE* type, WORD* length) {
  // Tests compare this text word for word, so its form of handle and then tag must stay the same.
  F().log.push_back("netget " + std::to_string(h) + " " + std::to_string(tag));
  if (auto t = F().netTexts.find(tag); t != F().netTexts.end()) {
    const size_t n = std::min<size_t>(t->second.size(), size);
    std::memcpy(value, t->second.data(), n);
    *type = PML_TYPE_STRING;
    *length = WORD(n);
    return LONG(n);
  }
  // As for local reads, a tag without a stored value gives zero. Prepared read results are not
  // looked at here; a test that needs a failing network read replaces the function.
  const uint32_t v = F().netValues[tag];
  std::memcpy(value, &v, 4);
  *type = PML_TYPE_UNSIGNED;
  *length = 4;
  return 4;
}
inline LONG WINAPI NetEnableNotification(WORD h, WORD tag) {
  F().log.push_back("netenable " + std::to_string(h) + " " + std::to_string(tag));
  return 1;
}
inline LONG WINAPI NetDisableNotification(WORD h, WORD tag) {
  F().log.push_back("netdisable " + std::to_string(h) + " " + std::to_string(tag));
  return 1;
}
inline LONG WINAPI NetStatus(const WCHAR*) { return F().netStatus; }

}  // namespace fake

// The recording calls over a real request builder.
inline PMLCalls FakeCalls(const PMLLibrary& library) {
  PMLCalls c;
  c.Register = fake::Register;
  c.UnRegister = fake::UnRegister;
  c.ReadTrap = fake::ReadTrap;
  c.GetObjectValue = fake::GetObjectValue;
  c.SetObjectValue = fake::SetObjectValue;
  c.EnableNotification = fake::EnableNotification;
  c.DisableNotification = fake::DisableNotification;
  // Requests are built by the real library, so byte comparisons in the tests check true encodings.
  // The pointer belongs to that library, which must stay loaded while the table is in use.
  c.MakeSetXferSyntax = library.calls().MakeSetXferSyntax;
  c.NetRegister = fake::NetRegister;
  c.NetUnRegister = fake::NetUnRegister;
  c.NetReadTrap = fake::NetReadTrap;
  c.NetGetObjectValue = fake::NetGetObjectValue;
  c.NetEnableNotification = fake::NetEnableNotification;
  c.NetDisableNotification = fake::NetDisableNotification;
  c.NetStatus = fake::NetStatus;
  return c;
}

struct PmlTest : ::testing::Test {
  void SetUp() override {
    // Set before anything can call a fake, since they all reach the printer through this pointer.
    CurrentFake() = &printer;
    calls = FakeCalls(library);
    ASSERT_NE(calls.MakeSetXferSyntax, nullptr) << "pmlman did not load";
    AddPrinters();
    // A failed assertion inside AddPrinters returns just from there; without this check the setup
    // would go on without printers.
    if (HasFatalFailure()) return;
    UseCaps(PmlCapsChanges{});
  }
  void TearDown() override { CurrentFake() = nullptr; }
  // Replaces capabilities and event list together, because the list is built from the
  // capabilities. A binder made earlier was given pointers to the old ones, so it must not be used
  // after this call.
  void UseCaps(const PmlCapsChanges& c) {
    long err = 0;
    caps = PmlCaps(c, &err);
    ASSERT_EQ(err, 0);
    events = std::make_unique<EventList>(caps.get());
  }
  std::unique_ptr<PMLBinder> Binder(const char16_t* port, long* result = nullptr,
                                    const char16_t* name = kPrinter) {
    // The constructor reports through a local variable, so callers that do not need the result can
    // pass null. The object is returned even when construction reports an error, and the caller
    // owns it.
    long r = 0;
    std::unique_ptr<PMLBinder> b(new PMLBinder(caps.get(), W(port), events.get(), &r, W(name), calls));
    if (result) *result = r;
    return b;
  }
  bool Present(EVENT_TYPE e) {
    int present = 0;
    events->IsEventPresent(e, &present);
    return present != 0;
  }

  // Members are destroyed in reverse order: the events go before the capabilities they were built
  // from, and the library goes after the calls table that points into it.
  FakePrinter printer;
  PMLLibrary library;
  PMLCalls calls;
  std::unique_ptr<VPCapabilities> caps;
  std::unique_ptr<EventList> events;
};

// The fake printer's identifiers in the form the log prints them.
inline std::string IdOf(const PMLObjectTable& t, int row) {
  // An item starts with a header that the client calls do not receive, so it is skipped to match
  // the logged text.
  return Hex(t[size_t(row)].item + kPMLItemHeader, t[size_t(row)].itemLength - kPMLItemHeader);
}

}  // namespace pmltest
