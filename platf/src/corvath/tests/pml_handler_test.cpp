// The result map, the object handlers and the two client classes over the
// recording printer; in-band writes land on a spooler printer's file port.
#include "pml_fixture.h"

#include <tuple>

namespace pmltest {
namespace {

// Checks what handlers and clients ask of a printer and what bytes they put on a file port.
// HandlerFor builds a handler from a table row and Registered a client; both work through the
// fixture's calls, so their channel traffic lands in one log, printer.log, while in-band requests
// show up in PortBytes. Where a test needs particular answers, it sets them in printer before the
// call that reads them.
const PMLObjectTable& Table(uint32_t selector) { return *PMLTableFor(selector); }

// The row must exist in the chosen table, as a missing one has a null item. The item's header is
// skipped and the length reduced to match, so the handler gets the bare identifier. The tag is
// 4096 plus the row: row 10 gets 4106, which is 0x100A.
std::unique_ptr<PMLObjectHandler> HandlerFor(PmlTest& t, int row, uint32_t selector = 1,
                                             const char16_t* printerName = kPrinter) {
  const PMLTableRow& r = Table(selector)[size_t(row)];
  const BYTE* id = r.item + kPMLItemHeader;
  const WORD n = WORD(r.itemLength - kPMLItemHeader);
  if (r.type == PML_TYPE_STRING)
    return std::unique_ptr<PMLObjectHandler>(new PMLTextHandler(id, n, r.type, r.flags, WORD(4096 + row),
                                                                t.events.get(), t.caps.get(), u"LPT1:",
                                                                printerName, t.calls));
  return std::unique_ptr<PMLObjectHandler>(new PMLObjectHandler(id, n, r.type, r.flags, WORD(4096 + row),
                                                                t.events.get(), t.caps.get(), u"LPT1:", printerName,
                                                                t.calls));
}

template <typename Client>
std::unique_ptr<Client> Registered(PmlTest& t, LONG* result = nullptr) {
  LONG r = 0;
  // The client comes back even when registration failed; a test that cares passes result and
  // checks it.
  auto c = std::make_unique<Client>(&r, u"NETPRN", BYTE(0), nullptr, WORD(0), PMLTrapMux, t.calls);
  if (result) *result = r;
  return c;
}

const Bytes kEsc = {0x1B};

using PmlMapTest = PmlTest;

TEST_F(PmlMapTest, ClientResultsAndTheirEvents) {
  // client result, core result, event added (0: none)
  const std::tuple<LONG, LONG, EVENT_TYPE> rows[] = {
      {-1, -1101, 26},  {-2, -1802, 0},  {-3, -1802, 0}, {-4, -1804, 33}, {-5, -3, 0},    {-6, -1805, 0},
      {-7, -1803, 0},   {-8, -1804, 27}, {-9, -1804, 27}, {-10, -1804, 32}, {-11, -1802, 0}, {-12, -1806, 0},
      {-13, 0, 0},      {-19, 0, 0},     {-20, 0, 0},    {0, 0, 0},        {1, 0, 0},       {4, 0, 0},
  };
  // Each row runs with the event flag on and then off. The mapped result must be the same, but
  // only the first run may add the event: -1 gives -1101 both times and event 26 once. Results of
  // zero or more, such as a length of 4, map to 0.
  for (auto [client, core, event] : rows) {
    SCOPED_TRACE(client);
    EventList list(caps.get());
    EXPECT_EQ(MapPMLResult(client, &list, 1), core);
    EVENT_TYPE first = 0;
    EVENT_PERSISTENCE_TYPE persistence = 0;
    ULONG detail = 0;
    const LONG found = list.GetDetailsFirstEvent(&first, &persistence, &detail);
    if (event) {
      EXPECT_EQ(found, 0);
      EXPECT_EQ(first, event);
    } else {
      int any = 0;
      // Asks for each event number from 0 to 54, so a stray event in that range fails the row
      // whatever its number.
      for (EVENT_TYPE e = 0; e < 55; ++e) {
        int present = 0;
        list.IsEventPresent(e, &present);
        any |= present;
      }
      EXPECT_EQ(any, 0);
    }
    EventList quiet(caps.get());
    EXPECT_EQ(MapPMLResult(client, &quiet, 0), core);
    int present = 0;
    if (event) quiet.IsEventPresent(event, &present);
    EXPECT_EQ(present, 0);
  }
  EXPECT_EQ(MapPMLResult(-10, nullptr, 1), -1804);
}

using PmlHandlerTest = PmlTest;

TEST_F(PmlHandlerTest, PenInitialisationGoesInBandEvenWithALocalClient) {
  auto client = Registered<LocalPML>(*this);
  auto h = HandlerFor(*this, kRowPenInit);
  uint32_t out = 0;
  ASSERT_EQ(h->SetValue(client.get(), 3, &out), 0);
  EXPECT_EQ(out, 3u);
  const Bytes request = {0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x04, 0x20, 0x01, 0x03};
  // The count covers the four characters of "PML " and the request: 4 + 12 = 16. After the
  // six-byte identifier come 0x20 (type 8 times four), the length 1 and the value 3.
  EXPECT_EQ(PortBytes(), Concat({kEsc, Text("&b16WPML "), request}));
  for (const std::string& call : printer.log) EXPECT_NE(call.rfind("set", 0), 0u) << call;
}

TEST_F(PmlHandlerTest, OtherValuesGoOnTheChannelOfALocalClient) {
  auto client = Registered<LocalPML>(*this);
  auto h = HandlerFor(*this, kRowContinue);
  uint32_t out = 0;
  ASSERT_EQ(h->SetValue(client.get(), 2, &out), 0);
  EXPECT_EQ(out, 2u);
  // The channel carries the value as four bytes, lowest first, so 2 is logged as 02000000.
  EXPECT_EQ(printer.log.back(), "set 01010206 02000000");
  EXPECT_TRUE(PortBytes().empty());
  printer.setResult = PML_ERROR_STATUS_87;
  EXPECT_EQ(h->SetValue(client.get(), 2, &out), kPMLPrinterBusy);
}

TEST_F(PmlHandlerTest, WithoutClientTheControlValueGoesInBandWithThePlainLeadIn) {
  auto h = HandlerFor(*this, kRowControlCode);
  ASSERT_EQ(h->SetValue(nullptr, 400, nullptr), 0);
  // 400 is 0x0190 and goes out in two bytes, highest first, which makes the request 13 bytes and
  // the count 17.
  const Bytes request = {0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x01, 0x04, 0x02, 0x01, 0x90};
  EXPECT_EQ(PortBytes(), Concat({kEsc, Text("&b17WPML "), request}));
  uint32_t stored = 0;
  BYTE type = 0;
  h->GetStoredValue(&stored, &type);
  EXPECT_EQ(stored, 400u);
  EXPECT_TRUE(PortBytes(kOtherPort).empty());
}

TEST_F(PmlHandlerTest, ANetworkClientFramesTheControlValueWithTheRecordsStrings) {
  PmlCapsChanges c;
  // The last length lies: no more than the string's 16 bytes may go out.
  c.frameRecord = FrameRecord({{"S1", 2}, {"SEC", 3}, {"", 0}, {"0123456789ABCDEFGH", 40}});
  // The handler takes the capabilities pointer when it is built, so the frame record has to be in
  // place before HandlerFor runs.
  UseCaps(c);
  auto client = Registered<NetPML>(*this);
  auto h = HandlerFor(*this, kRowControlCode);
  ASSERT_EQ(h->SetValue(client.get(), 200, nullptr), 0);
  const Bytes request = {0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x01, 0x04, 0x01, 0xC8};
  // Two strings precede the escape, the last follows the request, and the empty one adds nothing.
  // The strings stay outside the count, which is still 4 + 12 = 16.
  EXPECT_EQ(PortBytes(),
            Concat({Text("S1"), Text("SEC"), kEsc, Text("&b16WPML "), request, Text("0123456789ABCDEF")}));
}

TEST_F(PmlHandlerTest, ANetworkClientWithoutFrameRecordAndOtherValuesWritePlain) {
  auto client = Registered<NetPML>(*this);
  auto h = HandlerFor(*this, kRowControlCode);
  ASSERT_EQ(h->SetValue(client.get(), 200, nullptr), 0);  // no record of type 6 in this model
  ASSERT_EQ(h->SetValue(client.get(), 7, nullptr), 0);    // a network client never sets on its channel
  const Bytes r200 = {0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x01, 0x04, 0x01, 0xC8};
  const Bytes r7 = {0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x01, 0x04, 0x01, 0x07};
  EXPECT_EQ(PortBytes(), Concat({kEsc, Text("&b16WPML "), r200, kEsc, Text("&b16WPML "), r7}));
}

TEST_F(PmlHandlerTest, InBandWritesReachThePrinterNamedNotTheModel) {
  // The capabilities' printer name is the model's; no printer of that name exists.
  auto h = HandlerFor(*this, kRowControlCode, 1, kOtherPrinter);
  ASSERT_EQ(h->SetValue(nullptr, 100, nullptr), 0);
  // Writes for kPrinter arrive on the default port, so bytes here would mean the handler ignored
  // the printer name it was given.
  EXPECT_TRUE(PortBytes().empty());
  EXPECT_FALSE(PortBytes(kOtherPort).empty());
}

TEST_F(PmlHandlerTest, StartingTwiceAndStoppingOnceLeavesTrapsOn) {
  auto client = Registered<LocalPML>(*this);
  auto h = HandlerFor(*this, kRowDeviceStatus);
  printer.values[IdOf(Table(1), kRowDeviceStatus)] = 0x4001;
  ASSERT_EQ(h->StartTraps(client.get()), 0);
  ASSERT_EQ(h->StartTraps(client.get()), 0);
  // Matches only the start of a log line, so counting enable does not pick up disable lines.
  auto count = [&](const std::string& prefix) {
    return std::count_if(printer.log.begin(), printer.log.end(), [&](auto& s) { return s.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(count("enable"), 1);
  uint32_t stored = 0;
  BYTE type = 0;
  h->GetStoredValue(&stored, &type);
  EXPECT_EQ(stored, 0x4001u);  // a local client's start reads the current value
  // Starts and stops have to balance: after two starts this stop leaves one outstanding, and only
  // the next one sends the disable call.
  ASSERT_EQ(h->StopTraps(client.get()), 0);
  EXPECT_TRUE(h->TrapsOn());
  EXPECT_EQ(count("disable"), 0);
  ASSERT_EQ(h->StopTraps(client.get()), 0);
  EXPECT_FALSE(h->TrapsOn());
  EXPECT_EQ(count("disable"), 1);
  EXPECT_EQ(h->StopTraps(client.get()), 0);
  EXPECT_EQ(count("disable"), 1);
  EXPECT_EQ(HandlerFor(*this, kRowRequest1)->StartTraps(client.get()), kPMLNoObject);  // no trap object
}

TEST_F(PmlHandlerTest, DroppingEndsTrapsAtOnceAndSendsOnlyWithAClient) {
  auto client = Registered<LocalPML>(*this);
  auto h = HandlerFor(*this, kRowDeviceStatus);
  h->StartTraps(client.get());
  h->StartTraps(client.get());
  // Unlike StopTraps, one drop ends both starts. Without a client no disable goes out, so the last
  // log line is still a read made by StartTraps.
  EXPECT_EQ(h->DropTraps(nullptr), 0);
  EXPECT_FALSE(h->TrapsOn());
  EXPECT_EQ(printer.log.back().rfind("get", 0), 0u);
  h->StartTraps(client.get());
  EXPECT_EQ(h->DropTraps(client.get()), 0);
  EXPECT_EQ(printer.log.back().rfind("disable", 0), 0u);
}

TEST_F(PmlHandlerTest, TextsAfterTheSymbolSet) {
  auto client = Registered<LocalPML>(*this);
  auto h = HandlerFor(*this, kRowPenIdentification);
  const std::string id = IdOf(Table(1), kRowPenIdentification);
  char text[32] = "junk";
  BYTE type = 0;
  // The printer's text begins with the bytes 01 15, which the handler strips before it hands out
  // or stores the rest.
  printer.texts[id] = std::string("\x01\x15KC", 4);
  ASSERT_EQ(h->GetText(client.get(), text, sizeof text, &type), 0);
  EXPECT_STREQ(text, "KC");
  EXPECT_EQ(type, PML_TYPE_STRING);
  char stored[32] = "junk";
  h->GetStoredText(stored, sizeof stored, &type);
  EXPECT_STREQ(stored, "KC");
  char small[2] = "x";
  ASSERT_EQ(h->GetText(client.get(), small, sizeof small, &type), 0);
  EXPECT_STREQ(small, "K");
  // With only the two leading bytes the text is empty, and it replaces the stored KC instead of
  // leaving it in place.
  printer.texts[id] = std::string("\x01\x15", 2);
  ASSERT_EQ(h->GetText(client.get(), text, sizeof text, &type), 0);
  EXPECT_STREQ(text, "");
  h->GetStoredText(stored, sizeof stored, &type);
  EXPECT_STREQ(stored, "");
  EXPECT_EQ(h->GetText(client.get(), nullptr, 0, &type), kVPBadArgument);
  printer.getResults[id] = {PML_LINK_LOST};
  EXPECT_EQ(h->GetText(client.get(), text, sizeof text, &type), kPMLNoPrinter);
  EXPECT_TRUE(Present(kEventLinkLost));
}

TEST_F(PmlHandlerTest, ValueSlotsOfATextAndTextSlotsOfAValue) {
  auto client = Registered<LocalPML>(*this);
  auto text = HandlerFor(*this, kRowPenIdentification);
  auto value = HandlerFor(*this, kRowRequest1);
  uint32_t v = 9;
  BYTE type = 0;
  // Asking for the wrong kind succeeds without a read: a text gives the value 0 with its string
  // type, and a value gives an empty text.
  EXPECT_EQ(text->GetValue(client.get(), &v, &type), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(type, PML_TYPE_STRING);
  char t[8] = "junk";
  EXPECT_EQ(value->GetText(client.get(), t, sizeof t, &type), 0);
  EXPECT_STREQ(t, "");
  EXPECT_EQ(value->GetValue(nullptr, &v, &type), 0);  // no client: nothing read
  EXPECT_EQ(v, 0u);
  for (const std::string& call : printer.log) EXPECT_EQ(call.rfind("get", 0), std::string::npos);
  EXPECT_EQ(value->GetValue(client.get(), nullptr, &type), kVPBadArgument);
  EXPECT_EQ(value->GetStoredValue(&v, nullptr), kVPBadArgument);
}

TEST_F(PmlHandlerTest, TextWritesOnTheChannelOrInBand) {
  auto client = Registered<LocalPML>(*this);
  auto h = HandlerFor(*this, kRowRequest4Text);
  char out[8] = "junk";
  ASSERT_EQ(h->SetText(client.get(), "AB", 2, out, sizeof out), 0);
  // The two literals join to 01010302, the identifier 1.1.3.2. The text follows as 01 15 and then
  // 41 42 for AB.
  EXPECT_EQ(printer.log.back(), "set 010103" "02 01154142");
  EXPECT_STREQ(out, "AB");
  ASSERT_EQ(h->SetText(nullptr, "Z", 1, out, sizeof out), 0);
  const Bytes request = {0x04, 0x00, 0x04, 0x01, 0x01, 0x03, 0x02, 0x10, 0x03, 0x01, 0x15, 'Z'};
  EXPECT_EQ(PortBytes(), Concat({kEsc, Text("&b16WPML "), request}));
  EXPECT_STREQ(out, "Z");
  // The refusal still returns 0, so only out tells: had the text been taken, it would hold a run
  // of x.
  std::string tooLong(49, 'x');
  ASSERT_EQ(h->SetText(nullptr, tooLong.c_str(), 49, out, sizeof out), 0);
  EXPECT_STREQ(out, "Z");  // refused; the last text stays
}

TEST_F(PmlHandlerTest, AStoredTrapHandsOutThePendingFlag) {
  auto h = HandlerFor(*this, kRowDeviceStatus);
  int32_t previous = 7;
  h->StoreTrap(&previous, 0x100A, 0x55, PML_TYPE_UNSIGNED_8);
  // StoreTrap reports whether an earlier trap was still pending, then marks the new one: 0 at
  // first, 1 for the second, 0 again after ClearTrapPending. The initial 7 proves that previous is
  // written.
  EXPECT_EQ(previous, 0);
  h->StoreTrap(&previous, 0x100A, 0x56, PML_TYPE_UNSIGNED_8);
  EXPECT_EQ(previous, 1);
  h->ClearTrapPending();
  h->StoreTrap(&previous, 0x100A, 0x57, PML_TYPE_UNSIGNED);
  EXPECT_EQ(previous, 0);
  uint32_t v = 0;
  BYTE type = 0;
  h->GetStoredValue(&v, &type);
  EXPECT_EQ(v, 0x57u);
  EXPECT_EQ(type, PML_TYPE_UNSIGNED);
}

using PmlClientTest = PmlTest;

TEST_F(PmlClientTest, AFailedRegistrationUnregistersNothing) {
  printer.registerResult = PML_NO_CHANNEL;
  LONG r = 0;
  auto local = Registered<LocalPML>(*this, &r);
  EXPECT_EQ(r, PML_NO_CHANNEL);
  EXPECT_EQ(local->Get_Handle(), 0);
  auto net = Registered<NetPML>(*this, &r);
  EXPECT_EQ(r, PML_NO_CHANNEL);
  // Both clients must be destroyed before the log is compared, since an unregister call would come
  // from their destructors.
  local.reset();
  net.reset();
  EXPECT_EQ(printer.log, (std::vector<std::string>{"register 0", "netregister"}));
}

TEST_F(PmlClientTest, EachKindPassesWhatItsLibraryTakes) {
  auto local = Registered<LocalPML>(*this);
  auto net = Registered<NetPML>(*this);
  EXPECT_EQ(local->kind, kPMLKindLocal);
  EXPECT_EQ(net->kind, kPMLKindNet);
  const BYTE id[] = {1, 4, 1, 2, 1};
  BYTE value[4];
  BYTE type = 0;
  WORD length = 0;
  // The network library looks values up by tag and the local one by identifier, so the log shows
  // 4106 for one and 0104010201 for the other.
  printer.netValues[0x100A] = 0x42;
  EXPECT_EQ(net->GetObjectValue(id, 5, 0x100A, value, 4, &type, &length), 4);
  EXPECT_EQ(value[0], 0x42);
  EXPECT_EQ(local->GetObjectValue(id, 5, 0x100A, value, 4, &type, &length), 4);
  EXPECT_EQ(net->EnableNotification(id, 5, 0x100A), 1);
  EXPECT_EQ(net->DisableNotification(id, 5, 0x100A), 1);
  EXPECT_EQ(local->EnableNotification(id, 5, 0x100A), 1);
  EXPECT_EQ(local->DisableNotification(id, 5, 0x100A), 1);
  const size_t before = printer.log.size();
  WORD replyLength = 0;
  EXPECT_EQ(net->SetObjectValue(id, 5, 0x100A, value, 8, 4, value, 4, &replyLength), kNetPMLNoSet);
  EXPECT_EQ(printer.log.size(), before);  // nothing sent
  EXPECT_EQ(printer.log, (std::vector<std::string>{"register 0", "netregister", "netget 2 4106", "get 0104010201",
                                                   "netenable 2 4106", "netdisable 2 4106", "enable 0104010201 4106",
                                                   "disable 0104010201"}));
  local.reset();
  net.reset();
  EXPECT_EQ(printer.log.back(), "netunregister 2");
  EXPECT_EQ(printer.log[printer.log.size() - 2], "unregister 1");
}

}  // namespace
}  // namespace pmltest
