// The binder over the recording printer: its table of binders, port
// indices, trap registration and evaluation, device state, printer control,
// jobs and pens.
#include "pml_fixture.h"

#include <nt/user.h>
#include <plat/text.h>

namespace pmltest {
namespace {

constexpr char16_t kNetPort[] = u"NETPRN1";

// The binder's protected steps, for the rows no printer of this system reaches.
struct OpenBinder : PMLBinder {
  using PMLBinder::EvaluateTrap;
  using PMLBinder::PMLBinder;
};

// The window class is registered on the first call and found again by later ones. The result is
// null if registration fails; otherwise the caller destroys the window.
HWND TestWindow() {
  WNDCLASSW wc{};
  if (!GetClassInfoW(GetModuleHandleW(nullptr), u"PmlBinderTestWindow", &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"PmlBinderTestWindow";
    if (!RegisterClassW(&wc)) return nullptr;
  }
  return CreateWindowExW(0, u"PmlBinderTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

// Takes messages off the queue until one matches, so earlier ones are lost and later ones stay
// queued. A second call therefore needs a second posting to return true.
bool Posted(HWND window, UINT message) {
  MSG msg;
  while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
    if (msg.message == message) return true;
  return false;
}

struct PmlBinderTest : PmlTest {
  // The binder index fills the top four bits and the row the low twelve, so binder 1 with row 6
  // gives 4102. Fifteen binders are the most that fit, since 15 * 4096 + 4095 is 65535.
  WORD Tag(const PMLBinder& b, int row) { return WORD(b.BinderIndex() * 4096 + row); }
  // The printer's notice of a trap (kind 0) or a lost link (1) for the binder's status client.
  void Notify(const PMLBinder& b, int kind) {
    // A fatal assertion leaves just this helper, so the calling test still goes on to its own
    // checks.
    ASSERT_NE(b.StatusClient(), nullptr);
    // The callback receives the client handle in the high word and the kind in the low word; the
    // binder has to be found again from that handle.
    PMLTrapMux(0, LPARAM(uint32_t(b.StatusClient()->Get_Handle()) << 16 | uint32_t(kind)));
  }
  // Counts log entries by how they begin, so "netregister" does not also count "netunregister".
  size_t Calls(const std::string& prefix) {
    return size_t(std::count_if(printer.log.begin(), printer.log.end(),
                                [&](auto& s) { return s.rfind(prefix, 0) == 0; }));
  }
};

TEST_F(PmlBinderTest, PortIndicesFromTheParallelPortName) {
  PmlCapsChanges c;
  // This path flag is what lets a parallel port take a binder index. The network port takes one
  // without it, and the file path takes none although its construction succeeds.
  c.pathFlags1 = 1;
  UseCaps(c);
  // port, construction result, port index, binder index taken
  const std::tuple<const char16_t*, long, int, bool> rows[] = {
      {u"LPT1:", 0, 0, true},   {u"lpt2", 0, 1, true},     {u"LPT3.dos", 0, 2, true},  {u"LPT1.DOSX", 0, 0, true},
      {u"LPT12", -1101, 0, false}, {u"LPT1.TXT", -1101, 0, false}, {u"COM1:", -1101, 0, false},
      {u"C:\\out\\pml.prn", 0, 0, false}, {kNetPort, 0, 0, true},
  };
  for (auto [port, result, index, taken] : rows) {
    SCOPED_TRACE(plat::ToUtf8(port));
    long r = 7;
    auto b = Binder(port, &r);
    EXPECT_EQ(r, result);
    // After a refused port name the port index is not checked; the binder index must still be
    // zero.
    if (result == 0) {
      EXPECT_EQ(b->PortIndex(), index);
    }
    EXPECT_EQ(b->BinderIndex() != 0, taken);
  }
  UseCaps(PmlCapsChanges{});
  EXPECT_EQ(Binder(u"LPT1:")->BinderIndex(), 0);  // without the path flag a local port takes none
}

TEST_F(PmlBinderTest, TheSixteenthBinderHasNoIndexButKeepsItsWindow) {
  // The vector keeps the fifteen binders alive and their entries taken. Indices from 1 upwards
  // also require that binders of earlier tests have been destroyed, because the table is shared by
  // the whole process.
  std::vector<std::unique_ptr<PMLBinder>> binders;
  for (int i = 0; i < 15; ++i) {
    binders.push_back(Binder(kNetPort));
    EXPECT_EQ(binders.back()->BinderIndex(), i + 1);
  }
  auto sixteenth = Binder(kNetPort);
  EXPECT_EQ(sixteenth->BinderIndex(), 0);
  HWND window = TestWindow();
  // Registration reports the lack of an index, yet window and message are stored first, and the
  // printer is not contacted.
  EXPECT_EQ(sixteenth->RegisterEventMessage(55, window, 0x406), kPMLNoBinderIndex);
  EXPECT_EQ(sixteenth->StatusWindow(), window);
  EXPECT_EQ(sixteenth->Message(), 0x406);
  EXPECT_EQ(Calls("netregister"), 0u);
  // Element 3 holds index 4, so the next binder has to get exactly that index back, not a
  // sixteenth one.
  binders[3].reset();
  EXPECT_EQ(Binder(kNetPort)->BinderIndex(), 4);  // a freed entry is taken again
  DestroyWindow(window);
}

TEST_F(PmlBinderTest, ASelectorWithoutTableGivesNoHandlers) {
  for (uint32_t selector : {0u, 8u}) {
    PmlCapsChanges c;
    c.selector = selector;
    UseCaps(c);
    auto b = Binder(kNetPort);
    for (int row = 0; row < kPMLHandlerSlots; ++row) EXPECT_EQ(b->Handler(row), nullptr);
    // Registration succeeds with no handlers at all; the objects are found missing later, when a
    // state or control request needs one.
    ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
    _devstate state{};
    EXPECT_EQ(b->FindState(&state, nullptr, kStateRequest1), kPMLNoObject);
    EXPECT_EQ(b->FindState(&state, nullptr, kStateRequest4), kPMLNoObject);
    EXPECT_EQ(b->ControlPrinter(kControl101, 0), kPMLNoObject);
    EXPECT_EQ(b->ControlPrinter(kControl103, 1), kPMLNoObject);
    // This code succeeds without any table, unlike the two before it, so it cannot depend on a
    // handler.
    EXPECT_EQ(b->ControlPrinter(kControlContinue, 0), 0);
    USHORT pen = 0;
    EXPECT_EQ(b->QueryCCMPen(PMLStatusClient, &pen), 0);
    // 23 is the answer when no pen could be identified, and it is stored even though the call
    // returns success.
    EXPECT_EQ(pen, 23);
  }
  EXPECT_TRUE(PortBytes().empty());
}

TEST_F(PmlBinderTest, ControlCodesMissingFromTheTable) {
  // selector, code, result
  const std::tuple<uint32_t, ULONG, LONG> rows[] = {
      {1, kControl112, kPMLNoObject},  {2, kControl112, kPMLNoObject}, {128, kControl112, kPMLNoObject},
      {4, kControl112, 0},             {16, kControl103, kPMLNoObject}, {16, kControl104, kPMLNoObject},
      {32, kControl103, kPMLNoObject}, {32, kControl104, kPMLNoObject}, {1, kControl103, 0},
      {64, kControl104, 0},
  };
  for (auto [selector, code, result] : rows) {
    // Selector and code are folded into one number, so a failing row can be told from the others.
    SCOPED_TRACE(selector * 1000 + code);
    PmlCapsChanges c;
    c.selector = selector;
    UseCaps(c);
    auto b = Binder(kNetPort);
    ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
    EXPECT_EQ(b->ControlPrinter(code, 5), result);
  }
}

TEST_F(PmlBinderTest, RegistrationStartsTrapsAndReadsThePowerDownObject) {
  auto b = Binder(kNetPort);
  // The value has to be in place before registration, because registration itself reads this
  // object and adds the event from it.
  printer.netValues[Tag(*b, kRowPowerDown)] = 2;
  ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  ASSERT_NE(b->StatusClient(), nullptr);
  // Table 1's trap objects: rows 6, 9, 10, 11, 12 (absent), 16, 21, 22, 23, 24, 27, 28.
  std::vector<std::string> enabled;
  // The log keeps call order, so comparing the whole list also checks that traps are enabled in
  // row order and that the absent row 12 is skipped.
  for (const std::string& s : printer.log)
    if (s.rfind("netenable", 0) == 0) enabled.push_back(s);
  std::vector<std::string> expected;
  for (int row : {6, 9, 10, 11, 16, 21, 22, 23, 24, 27, 28})
    expected.push_back("netenable 1 " + std::to_string(Tag(*b, row)));
  EXPECT_EQ(enabled, expected);
  // The read is the last call, after the traps are on. The 1 is the client handle: the fake
  // numbers handles from 1 and this is the first client.
  EXPECT_EQ(printer.log.back(), "netget 1 " + std::to_string(Tag(*b, kRowPowerDown)));
  EXPECT_TRUE(Present(kEventPowerDownAsked));

  ASSERT_EQ(b->UnregisterEventMessage(55, nullptr), 0);
  EXPECT_EQ(Calls("netdisable"), expected.size());
  // Traps are turned off while the client is still registered; the unregister call must come last
  // because the disable calls need its handle.
  EXPECT_EQ(printer.log.back(), "netunregister 1");
  EXPECT_EQ(b->StatusClient(), nullptr);
}

TEST_F(PmlBinderTest, TablesWithoutThePowerDownRowReadNoStateObject) {
  for (uint32_t selector : {16u, 32u}) {
    PmlCapsChanges c;
    c.selector = selector;
    UseCaps(c);
    // The fake lives through both rounds, so the calls of the first would otherwise be counted in
    // the second.
    printer.log.clear();
    auto b = Binder(kNetPort);
    ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
    EXPECT_EQ(Calls("netget"), 0u);
  }
}

TEST_F(PmlBinderTest, TrappedDeviceStatusAddsAndDeletesEvents) {
  auto b = Binder(kNetPort);
  ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  // The trapped value is a full picture of the status, not a change to it. 0x4001 sets events 10
  // and 2; 0x0001 then keeps 10 and deletes 2, since the 0x4000 bit is gone; 0x1000 later deletes
  // 10 and adds 18.
  printer.traps = {{Tag(*b, kRowDeviceStatus), 0x4001}};
  Notify(*b, 0);
  EXPECT_TRUE(Present(10));
  EXPECT_TRUE(Present(2));
  EXPECT_FALSE(Present(18));
  printer.traps = {{Tag(*b, kRowDeviceStatus), 0x0001}};
  Notify(*b, 0);
  EXPECT_TRUE(Present(10));
  EXPECT_FALSE(Present(2));
  // Several waiting traps are read in one go.
  printer.traps = {{Tag(*b, kRowDeviceStatus), 0x1000}, {Tag(*b, 22), 0x3}};
  Notify(*b, 0);
  EXPECT_FALSE(Present(10));
  EXPECT_TRUE(Present(18));
  EXPECT_TRUE(Present(14));
  EXPECT_TRUE(Present(15));
}

TEST_F(PmlBinderTest, AnOnTrapEventIsAddedOnEveryTrapAndDeletedAtRegistration) {
  long r = 0;
  // Built directly rather than through the fixture's helper, which returns the base class, where
  // the evaluation step cannot be reached.
  std::unique_ptr<OpenBinder> b(new OpenBinder(caps.get(), W(kNetPort), events.get(), &r, W(kPrinter), calls));
  // The last argument tells a real trap (1) from the evaluation at registration (0). The value is
  // zero both times, so the event depends on the trap itself and not on what it carries.
  ASSERT_EQ(b->EvaluateTrap(kRowRequest3, 0, 1), 0);
  ASSERT_EQ(b->EvaluateTrap(kRowRequest3, 0, 1), 0);
  // Event 6 may be listed more than once: each trap listed it again.
  ASSERT_EQ(events->DeleteEvent(6), 0);
  EXPECT_TRUE(Present(6));
  ASSERT_EQ(b->EvaluateTrap(kRowRequest3, 0, 0), 0);  // as at registration: the trap test is false
  EXPECT_FALSE(Present(6));
  EXPECT_EQ(b->EvaluateTrap(kRowRequest3, 0, 0), 0);  // absent and false: nothing to do
}

TEST_F(PmlBinderTest, ATrapOfAnotherBinderOrRowClosesTheStatusWindow) {
  auto b = Binder(kNetPort);
  HWND window = TestWindow();
  // tag, result of the reading
  const std::pair<WORD, LONG> rows[] = {
      {WORD(2 * 4096 + kRowDeviceStatus), kPMLNoBinderIndex},
      {WORD(4096 + 8), kPMLNoHandler},      // an empty row
      {WORD(4096 + 38), kPMLNoHandler},     // beyond the table
      {WORD(4096 + 0xFFF), kPMLNoHandler},
  };
  for (auto [tag, result] : rows) {
    SCOPED_TRACE(tag);
    // Each round registers anew, since the rejected trap of the round before cleared the status
    // window. The tags are written for binder 1, which is the index this binder gets when no other
    // is alive.
    ASSERT_EQ(b->RegisterEventMessage(55, window, 0x406), 0);
    printer.traps = {{tag, 1}};
    // The trap is routed directly instead of through the callback, because the result of the
    // reading is what is checked here.
    EXPECT_EQ(b->RouteTrap(b->StatusClient()), result);
    EXPECT_TRUE(Posted(window, UM_DSM_CLOSE));
    EXPECT_EQ(b->StatusWindow(), nullptr);
    b->UnregisterEventMessage(55, nullptr);
  }
  ASSERT_EQ(b->RegisterEventMessage(55, window, 0x406), 0);
  // A queued read result comes before any trap, so this reading fails with a lost link without
  // delivering a tag.
  printer.readTrapResults = {PML_LINK_LOST};
  EXPECT_EQ(b->RouteTrap(b->StatusClient()), kPMLNoPrinter);
  EXPECT_TRUE(Present(kEventLinkLost));
  EXPECT_TRUE(Posted(window, UM_DSM_CLOSE));
  DestroyWindow(window);
}

TEST_F(PmlBinderTest, TheTrapCallbackIgnoresHandlesOfNoStatusClient) {
  auto b = Binder(kNetPort);
  ASSERT_EQ(b->OpenJob(nullptr), 0);  // a job client, which asks for no traps
  ASSERT_NE(b->JobClient(), nullptr);
  printer.traps = {{Tag(*b, kRowDeviceStatus), 0x4001}};
  // The job client's handle is valid but belongs to no status client. Both kinds and handle zero
  // must be dropped without reading the waiting trap, hence the queue size at the end.
  PMLTrapMux(0, LPARAM(uint32_t(b->JobClient()->Get_Handle()) << 16));
  PMLTrapMux(0, LPARAM(uint32_t(b->JobClient()->Get_Handle()) << 16 | 1));
  PMLTrapMux(0, 0);
  EXPECT_FALSE(Present(10));
  EXPECT_FALSE(Present(kEventLinkLost));
  EXPECT_EQ(printer.traps.size(), 1u);
}

TEST_F(PmlBinderTest, DeviceStateRequests) {
  auto b = Binder(kNetPort);
  ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  // The progress check below expects 75000, which is 300 times this value; less 65536 that leaves
  // 9464 in the 16-bit field. The other two values need more than 16 bits and must arrive whole.
  printer.netValues[Tag(*b, kRowRequest1)] = 250;
  printer.netValues[Tag(*b, kRowRequest3)] = 0x12345;
  printer.netValues[Tag(*b, kRowRequest6)] = 0xFFFFFFFE;
  _devstate state{};
  // Set so that the end of the test can show that ordinary requests leave the job flag alone while
  // the link is up.
  state.jobOpen = 1;
  ASSERT_EQ(b->FindState(&state, nullptr, kStateRequest1), 0);
  EXPECT_EQ(state.progress, 9464);  // 75000 kept to 16 bits
  ASSERT_EQ(b->FindState(&state, nullptr, kStateRequest3), 0);
  EXPECT_EQ(state.request3Value, 0x12345u);
  ASSERT_EQ(b->FindState(&state, nullptr, kStateRequest6), 0);
  EXPECT_EQ(state.request6Value, 0xFFFFFFFEu);
  const _devstate before = state;
  // Request code 2 succeeds without changing the state, as the byte comparison shows.
  EXPECT_EQ(b->FindState(&state, nullptr, 2), 0);
  EXPECT_EQ(std::memcmp(&before, &state, sizeof state), 0);
  EXPECT_EQ(state.jobOpen, 1);
  EXPECT_EQ(b->FindState(nullptr, nullptr, kStateRequest1), kVPBadArgument);
}

TEST_F(PmlBinderTest, ALostLinkAddsItsEventAndTheNextStateRequestCleansUp) {
  auto b = Binder(kNetPort);
  ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  ASSERT_EQ(b->OpenJob(nullptr), 0);
  // The notice just marks the link as lost and adds the event. Clients are released later, inside
  // the next state request, so pointers to them stay valid until then.
  Notify(*b, 1);
  EXPECT_TRUE(b->LinkLost());
  EXPECT_TRUE(Present(kEventLinkLost));
  EXPECT_NE(b->StatusClient(), nullptr);  // kept until the status monitor asks
  _devstate state{};
  state.jobOpen = 1;
  // Cleared so that the counts below cover the clean-up alone.
  printer.log.clear();
  EXPECT_EQ(b->FindState(&state, nullptr, kStateRequest3), 0);
  EXPECT_EQ(state.jobOpen, 0);
  EXPECT_FALSE(b->LinkLost());
  EXPECT_EQ(b->StatusClient(), nullptr);
  EXPECT_EQ(b->JobClient(), nullptr);
  EXPECT_EQ(Calls("netdisable"), 0u);  // traps marked off without a word to the printer
  // One call for the status client and one for the job client: both handles are given back
  // although the link is gone.
  EXPECT_EQ(Calls("netunregister"), 2u);
  for (int row = 0; row < kPMLTableRows; ++row)
    if (b->Handler(row)) {
      EXPECT_FALSE(b->Handler(row)->TrapsOn()) << row;
    }
  // The flag is set again to show that clean-up happens once per lost link; a second request must
  // not close a job opened since.
  state.jobOpen = 1;
  EXPECT_EQ(b->FindState(&state, nullptr, kStateRequest3), 0);
  EXPECT_EQ(state.jobOpen, 1);  // cleared once only
}

TEST_F(PmlBinderTest, ALocalPrintersBinderNeverRegistersAndControlsInBand) {
  PmlCapsChanges c;
  c.pathFlags1 = 1;
  UseCaps(c);
  auto b = Binder(u"LPT1:");
  ASSERT_NE(b->BinderIndex(), 0);
  // No status level means that registering and opening a job succeed without creating a client.
  // The empty log below confirms that no client library call was recorded.
  EXPECT_EQ(b->StatusLevel(), PMLStatusNone);
  EXPECT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  EXPECT_EQ(b->StatusClient(), nullptr);
  EXPECT_EQ(b->OpenJob(nullptr), 0);
  EXPECT_EQ(b->JobClient(), nullptr);
  int align = 7;
  EXPECT_EQ(b->QueryPenAlign(W(u"LPT1:"), &align), 0);
  EXPECT_EQ(align, 0);
  EXPECT_EQ(b->ControlPrinter(kControl101, 0), 0);
  EXPECT_EQ(b->ControlPrinter(kControl121, 0), 0);
  EXPECT_TRUE(printer.log.empty());
  // The number in the escape sequence counts the bytes after the W: four for "PML " with its space
  // plus the request. These 12 bytes give 16, and the 13 of the next request give 17.
  const Bytes r100 = {0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x01, 0x04, 0x01, 0x64};
  const Bytes r400 = {0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x01, 0x04, 0x02, 0x01, 0x90};
  EXPECT_EQ(PortBytes(), Concat({Bytes{0x1B}, Text("&b16WPML "), r100, Bytes{0x1B}, Text("&b17WPML "), r400}));
  EXPECT_TRUE(PortBytes(kOtherPort).empty());
}

TEST_F(PmlBinderTest, WithoutAPrinterNameTheModelNameIsUsed) {
  // No spooler printer carries the model's name, so the write cannot land
  // anywhere; it must not land on the test printers either.
  auto b = Binder(kNetPort, nullptr, u"");
  ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  // The write has to report failure, and both test ports are then checked, since a write to the
  // wrong printer would show up in one of them.
  EXPECT_NE(b->ControlPrinter(kControl101, 0), 0);
  EXPECT_TRUE(PortBytes().empty());
  EXPECT_TRUE(PortBytes(kOtherPort).empty());
}

TEST_F(PmlBinderTest, AControlCodeReadsRowZeroBeforeItsWrite) {
  auto b = Binder(kNetPort);
  ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  // Row 0 is read first; the write itself goes into the print data.
  printer.log.clear();
  EXPECT_EQ(b->ControlPrinter(kControl102, 0), 0);
  // Comparing the whole log shows that this read is the sole client call; a write through the
  // client library would add an entry.
  EXPECT_EQ(printer.log, (std::vector<std::string>{"netget 1 " + std::to_string(Tag(*b, 0))}));
}

TEST_F(PmlBinderTest, PenIdentification) {
  PmlCapsChanges c;
  // The pens are split over two lists. "KC" and "MK" take one letter from each, in either order,
  // and give 20; "KX" has a letter in neither list and "K" is too short, so both give 23.
  c.pens1 = "K";
  c.pens2 = "CM";
  // selector, text, pen code
  const std::tuple<uint32_t, std::string, USHORT> rows[] = {
      {128, "KC", 23}, {1, "KC", 20}, {1, "MK", 20}, {1, "KX", 23}, {1, "", 23}, {1, "K", 23}, {64, "CC", 20},
  };
  for (auto [selector, text, code] : rows) {
    SCOPED_TRACE(text);
    c.selector = selector;
    UseCaps(c);
    auto b = Binder(kNetPort);
    ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
    // Two bytes stand in front of the letters and must be skipped by the reader. The explicit
    // length states how many bytes of the literal are taken.
    printer.netTexts[Tag(*b, kRowPenIdentification)] = std::string("\x01\x15", 2) + text;
    USHORT pen = 0;
    EXPECT_EQ(b->QueryCCMPen(PMLStatusClient, &pen), 0);
    EXPECT_EQ(pen, code);
    // The variable may still hold 20 from the query before, so finding 23 proves that the fallback
    // is stored even when nothing is read.
    EXPECT_EQ(b->QueryCCMPen(PMLJobClient, &pen), 0);  // no job client: nothing read
    EXPECT_EQ(pen, 23);
  }
}

TEST_F(PmlBinderTest, ABusyPenReadIsRepeatedABoundedNumberOfTimes) {
  PMLCalls busy = calls;
  // A lambda without captures converts to the plain function pointer of the table, which is why it
  // reaches the log through CurrentFake().
  busy.NetGetObjectValue = [](WORD, WORD, BYTE*, WORD, BYTE*, WORD*) -> LONG {
    CurrentFake()->log.push_back("busy");
    return PML_ERROR_STATUS_87;
  };
  long r = 0;
  std::unique_ptr<PMLBinder> b(new PMLBinder(caps.get(), W(kNetPort), events.get(), &r, W(kPrinter), busy));
  ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  // Registration also reads an object through the busy function; dropping those entries leaves the
  // pen query's own reads to be counted.
  printer.log.clear();
  USHORT pen = 0;
  EXPECT_EQ(b->QueryCCMPen(PMLStatusClient, &pen), kPMLPrinterBusy);
  EXPECT_EQ(pen, 23);
  // One first attempt plus the allowed repeats. Without the bound, a printer that stays busy would
  // hold the caller forever.
  EXPECT_EQ(printer.log.size(), size_t(kPenReadRetries + 1));
}

TEST_F(PmlBinderTest, StatusMonitorAnswersAndJobs) {
  auto b = Binder(kNetPort);
  ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  // A network printer's writes all go into its print data.
  EXPECT_EQ(b->ProcessDSMResponse(kDSMResponseAct, kEventPowerDownAsked), 0);
  EXPECT_EQ(b->ProcessDSMResponse(kDSMResponseAct, kEventPenAlignment1), 0);
  EXPECT_EQ(b->ProcessDSMResponse(7, kEventPenAlignment2), 0);
  EXPECT_EQ(b->ProcessDSMResponse(kDSMResponseAct, 10), 0);
  const Bytes powerDown = {0x04, 0x00, 0x05, 0x01, 0x04, 0x01, 0x02, 0x14, 0x04, 0x01, 0x01};
  const Bytes pens = {0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x04, 0x20, 0x01, 0x03};
  // The escape counts again include the four bytes of "PML ": 11 + 4 = 15 and 12 + 4 = 16.
  EXPECT_EQ(PortBytes(), Concat({Bytes{0x1B}, Text("&b15WPML "), powerDown, Bytes{0x1B}, Text("&b16WPML "), pens}));

  ASSERT_EQ(b->OpenJob(nullptr), 0);
  PMLInterfaceClass* job = b->JobClient();
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(b->OpenJob(nullptr), 0);
  EXPECT_EQ(b->JobClient(), job);  // one job client at a time
  EXPECT_EQ(b->CancelJob(), 0);    // a network printer is not cancelled through its objects
  EXPECT_EQ(b->CloseJob(), 0);
  EXPECT_EQ(b->JobClient(), nullptr);
  // One registration for the status client and one for the job; the repeated OpenJob added none.
  EXPECT_EQ(Calls("netregister"), 2u);
  // Opening, cancelling and closing the job added no print data. The 20 is the two prefixes of ten
  // bytes, one escape byte and nine characters each.
  EXPECT_EQ(PortBytes().size(), powerDown.size() + pens.size() + 20);
  printer.registerResult = PML_TIME_OUT;
  EXPECT_EQ(b->OpenJob(nullptr), kPMLNoPrinter);
  EXPECT_TRUE(Present(27));
  EXPECT_EQ(b->JobClient(), nullptr);
}

TEST_F(PmlBinderTest, DestructionStopsTrapsAndUnregisters) {
  auto b = Binder(kNetPort);
  ASSERT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  ASSERT_EQ(b->OpenJob(nullptr), 0);
  // Saved before the reset, because it is needed to check that the freed table entry is given out
  // again.
  const WORD index = b->BinderIndex();
  printer.log.clear();
  b.reset();
  // The same eleven rows whose traps registration enables for table 1; the absent row 12 has
  // nothing to stop.
  EXPECT_EQ(Calls("netdisable"), 11u);
  EXPECT_EQ(Calls("netunregister"), 2u);
  EXPECT_EQ(Binder(kNetPort)->BinderIndex(), index);
}

TEST_F(PmlBinderTest, AFailedRegistrationIsMappedAndLeavesNoClient) {
  auto b = Binder(kNetPort);
  printer.registerResult = PML_NO_CHANNEL;
  EXPECT_EQ(b->RegisterEventMessage(55, nullptr, 0x406), kPMLNoPrinter);
  EXPECT_TRUE(Present(kEventPortUnusable));
  EXPECT_EQ(b->StatusClient(), nullptr);
  // The message number is kept although registration failed, just as for a binder without an
  // index.
  EXPECT_EQ(b->Message(), 0x406);
}

TEST_F(PmlBinderTest, NetworkStatusLevels) {
  for (auto [answer, level] : {std::pair{LONG(1), PMLStatusLevel1}, {2, PMLStatusLevel2}, {0, PMLStatusNone},
                               {3, PMLStatusNone}, {-5, PMLStatusNone}}) {
    printer.netStatus = answer;
    auto b = Binder(kNetPort);
    EXPECT_EQ(b->StatusLevel(), level);
    // The level is asked at construction and again by GetNetStatus, so a later answer replaces an
    // earlier one, including one outside 1 and 2 that had meant no status.
    printer.netStatus = 2;
    b->GetNetStatus();
    EXPECT_EQ(b->StatusLevel(), PMLStatusLevel2);
  }
  printer.netStatus = 0;
  auto b = Binder(kNetPort);
  printer.log.clear();
  EXPECT_EQ(b->RegisterEventMessage(55, nullptr, 0), 0);
  // With no status level, registration succeeds without contacting the printer. The status
  // question itself is not logged by the fake, so an empty log does not show whether it was asked
  // again.
  EXPECT_TRUE(printer.log.empty());
}

}  // namespace
}  // namespace pmltest
