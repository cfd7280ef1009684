/*
 * Exercises the exported client calls from registration to trap reading, with the fixture
 * scripting the printer and counting the requests that reach it. Most tests register a client
 * first and pass its handle to the calls; the set-syntax and error-text tests need no client.
 * Where results alone don't show enough, the tests look into the shared state behind the calls:
 * the client table, port 0 and its array of trap-enabled objects. Those views are kept in short
 * scopes that end before the next client call.
 */
#include <thread>

#include <plat/clock.h>

#include "pml_fixture.h"
#include "pml_wire.h"

namespace {

using namespace pml;
using PmlClients = pmltest::PmlClientsBase;
using pmltest::Bytes;

const BYTE kState[] = {1, 4, 1, 2, 20};    // unsigned
const BYTE kStatus[] = {1, 4, 1, 2, 1};    // unsigned, the device status
const BYTE kSigned[] = {1, 4, 1, 2, 5};    // signed
const BYTE kText[] = {1, 1, 3, 2};         // text

TEST_F(PmlClients, APollingClientGetsAndSetsValues) {
  const WORD c = Register();
  ASSERT_EQ(c, 1);
  // The first registration has started the manager and opened port 0's channel, with no separate
  // call for either.
  EXPECT_EQ(pGlobalData->managerState, unsigned(PML_MANAGER_RUNNING));
  EXPECT_NE(pPortsArray[0].channel, 0);
  BYTE value[8] = {};
  // Starts at a value that no expected type has, so the check below proves that the call wrote it.
  BYTE type = 0xFF;
  WORD length = 0;
  EXPECT_EQ(PMLGetObjectValue(c, kText, sizeof kText, value, sizeof value, &type, &length), 6);
  EXPECT_EQ(type, PML_TYPE_STRING);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(value), 6), "INKJET");
  // Least significant byte first, as callers pass it. On the wire it shrinks to FF 38, so getting
  // four bytes back also proves the sign extension.
  const BYTE minus200[] = {0x38, 0xFF, 0xFF, 0xFF};
  BYTE reply[4] = {};
  WORD replyLength = 0;
  // A set reports the length of the returned value through its last argument, while a get returns
  // the length as its result.
  EXPECT_EQ(PMLSetObjectValue(c, kSigned, sizeof kSigned, minus200, PML_TYPE_SIGNED, 4, reply, 4, &replyLength), 1);
  EXPECT_EQ(replyLength, 4);
  EXPECT_EQ(Bytes(reply, reply + 4), Bytes(minus200, minus200 + 4));
  EXPECT_EQ(PMLGetObjectValue(c, kSigned, sizeof kSigned, value, 4, &type, &length), 4);
  EXPECT_EQ(type, PML_TYPE_SIGNED);
  EXPECT_EQ(Bytes(value, value + 4), Bytes(minus200, minus200 + 4));
  // A polling client asks for no traps.
  EXPECT_EQ(PMLEnableNotification(c, kState, sizeof kState, 7), PML_NO_WINDOW);
}

// The printer grants its credit eight packets at a time, and the grant
// comes ahead of the reply that used the last of it: every request still
// gets its own reply.
TEST_F(PmlClients, RequestsPastThePrintersCreditGetTheirOwnReplies) {
  const WORD c = Register();
  // Twenty rounds of a set and a get make forty requests, five times the credit of eight.
  for (BYTE i = 1; i <= 20; ++i) {
    const BYTE set[] = {i};
    BYTE value[4] = {}, type = 0;
    WORD length = 0;
    ASSERT_EQ(PMLSetObjectValue(c, kState, sizeof kState, set, PML_TYPE_UNSIGNED, 1, value, 4, &length), 1) << int(i);
    ASSERT_EQ(PMLGetObjectValue(c, kState, sizeof kState, value, 4, &type, &length), 4) << int(i);
    // The value changes in each round, so a reply left over from the round before would show up as
    // i - 1.
    EXPECT_EQ(value[0], i);
  }
}

}  // namespace

namespace {

using namespace pml;
using PmlClients = pmltest::PmlClientsBase;
using pmltest::Bytes;
using pmltest::NextMessage;
using pmltest::TestWindow;

constexpr WORD kTrapMessage = WM_USER + 42;

TEST_F(PmlClients, ArgumentsAreCheckedFirst) {
  const WORD c = Register();
  // Thirteen bytes is more than an identifier may have; the get, set, enable and disable calls
  // must all refuse it.
  const BYTE id13[13] = {1, 4, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  BYTE value[4], type;
  WORD length;
  const BYTE one[] = {1};
  struct Case {
    const char* what;
    // The calls run while this array is being built, in the order listed, and share value, type
    // and length. The loop below just compares the results. With a single client registered as
    // handle 1, handle 2 names a free slot and 7 lies beyond the first table.
    LONG result, expect;
  } cases[] = {
      {"get, 13 bytes", PMLGetObjectValue(c, id13, 13, value, 4, &type, &length), PML_BAD_ARGUMENT},
      {"get, 0 bytes", PMLGetObjectValue(c, id13, 0, value, 4, &type, &length), PML_BAD_ARGUMENT},
      {"get, no room", PMLGetObjectValue(c, kState, 5, value, 0, &type, &length), PML_BAD_ARGUMENT},
      {"get, handle 0", PMLGetObjectValue(0, kState, 5, value, 4, &type, &length), PML_BAD_ARGUMENT},
      {"get, free slot", PMLGetObjectValue(2, kState, 5, value, 4, &type, &length), PML_BAD_ARGUMENT},
      {"get, beyond the table", PMLGetObjectValue(7, kState, 5, value, 4, &type, &length), PML_BAD_ARGUMENT},
      {"set, 13 bytes", PMLSetObjectValue(c, id13, 13, one, 1, 1, value, 4, &length), PML_BAD_ARGUMENT},
      {"set, negative length", PMLSetObjectValue(c, kText, 4, one, 4, -1, value, 4, &length), PML_BAD_ARGUMENT},
      {"set, 1024 bytes", PMLSetObjectValue(c, kText, 4, Bytes(1024).data(), 4, 1024, value, 4, &length),
       PML_BAD_ARGUMENT},
      {"set, five integer bytes", PMLSetObjectValue(c, kState, 5, Bytes(5).data(), 1, 5, value, 4, &length),
       PML_BAD_ARGUMENT},
      {"set, no reply room", PMLSetObjectValue(c, kState, 5, one, 1, 1, value, 0, &length), PML_BAD_ARGUMENT},
      {"enable, 13 bytes", PMLEnableNotification(c, id13, 13, 1), PML_BAD_ARGUMENT},
      {"disable, 13 bytes", PMLDisableNotification(c, id13, 13), PML_BAD_ARGUMENT},
      {"disable, nothing enabled", PMLDisableNotification(c, kState, 5), PML_SUCCESS},
      {"read trap, no entries", PMLReadTrap(c, &length, value, 4, &length, &type), PML_NO_WINDOW},
      {"read trap, no tag", PMLReadTrap(c, nullptr, value, 4, &length, &type), PML_BAD_ARGUMENT},
  };
  for (const Case& k : cases) EXPECT_EQ(k.result, k.expect) << k.what;
  // Port 3 is above the last port, 2. length serves here as the handle output, which a refused
  // registration sets to 0.
  EXPECT_EQ(PMLRegister(3, nullptr, 0, nullptr, &length), PML_BAD_ARGUMENT);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(PMLRegister(0, nullptr, 0, nullptr, nullptr), PML_BAD_ARGUMENT);
}

TEST_F(PmlClients, ThePrintersErrorStatusesReachTheCaller) {
  const WORD c = Register();
  BYTE value[4], type;
  WORD length;
  // Status bytes in hexadecimal with the plain numbers callers receive, so a changed constant
  // fails here. 8a lies past StatusResult's table and gives the bad-reply result.
  const std::pair<const char*, LONG> cases[] = {{"80", -14}, {"83", -6}, {"88", -19}, {"8a", -9}};
  for (auto [status, result] : cases) {
    Script("status.1.4.1.2.20", status);
    EXPECT_EQ(PMLGetObjectValue(c, kState, sizeof kState, value, 4, &type, &length), result) << status;
  }
}

TEST(SetSyntax, BuiltWithoutSending) {
  const BYTE id[] = {1, 4, 1, 2, 20};
  const BYTE value[] = {0x80, 0, 0, 0};
  BYTE out[16];
  // The overhead of 5 is the command byte and two item headers of two bytes; the identifier adds 5
  // and the value 4, 14 in all.
  int length = 5 + 4 + 5;  // exact room for the caller's value length
  ASSERT_EQ(PMLMakeSetXferSyntax(out, &length, id, 5, value, PML_TYPE_SIGNED, 4), PML_SUCCESS);
  // length is room on entry and bytes built on return. The value 128 shrinks from four bytes to 00
  // 80, the zero keeping it positive, so 3 + 5 + 2 + 2 = 12.
  EXPECT_EQ(length, 12);
  EXPECT_EQ(Bytes(out, out + 12), (Bytes{0x04, 0x00, 0x05, 1, 4, 1, 2, 20, 0x08, 0x02, 0x00, 0x80}));
  // Twelve bytes would fit, yet 13 is refused: the room is judged by the caller's value length
  // before it is shortened. length is set anew because the last call changed it.
  length = 13;
  EXPECT_EQ(PMLMakeSetXferSyntax(out, &length, id, 5, value, PML_TYPE_SIGNED, 4), PML_BUFFER_TOO_SMALL);
  std::vector<BYTE> big(1100), text(1024, 'x');
  length = int(big.size());
  // An item header has ten bits for the length, so 1023 is the most a value can have and 1024 is
  // refused even with room to spare.
  EXPECT_EQ(PMLMakeSetXferSyntax(big.data(), &length, id, 5, text.data(), PML_TYPE_STRING, 1024), PML_BAD_ARGUMENT);
  EXPECT_EQ(PMLMakeSetXferSyntax(big.data(), &length, id, 5, text.data(), PML_TYPE_STRING, 1023), PML_SUCCESS);
  // 3 + 5 + 2 + 1023. The value's header starts at offset 8 and reads 0x13 0xFF: type 4, with all
  // ten length bits set.
  EXPECT_EQ(length, 1033);
  EXPECT_EQ(Bytes(big.begin() + 8, big.begin() + 10), (Bytes{0x13, 0xFF}));
  length = 16;
  // Three refusals with enough room: a type that does not convert, an integer of no bytes and an
  // identifier of thirteen.
  EXPECT_EQ(PMLMakeSetXferSyntax(out, &length, id, 5, value, 3, 4), PML_BAD_ARGUMENT);
  EXPECT_EQ(PMLMakeSetXferSyntax(out, &length, id, 5, value, 1, 0), PML_BAD_ARGUMENT);
  EXPECT_EQ(PMLMakeSetXferSyntax(out, &length, id, 13, value, 1, 1), PML_BAD_ARGUMENT);
}

TEST(ErrorDetails, NoTexts) {
  char text[16] = "untouched";
  // The text is cleared although there is none to give. With no room or a null buffer the result
  // is still 0.
  EXPECT_EQ(PMLGetErrorDetails(-3, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(PMLGetErrorDetails(-3, text, 0), 0);
  EXPECT_EQ(PMLGetErrorDetails(-3, nullptr, 4), 0);
}

TEST_F(PmlClients, TheSeventhClientGrowsTheTableAndCanLeave) {
  std::vector<WORD> handles;
  for (int i = 0; i < 7; ++i) handles.push_back(Register());
  // A handle is the slot index plus one, so handle 7 is t[6] below.
  EXPECT_EQ(handles, (std::vector<WORD>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(pGlobalData->wNumClientEntries, 7);
  Unregister(7);
  {
    Clients t;
    EXPECT_TRUE(EmptyClientPort(t[6]));
  }
  Unregister(0);  // refused, nothing happens
  Unregister(8);
  // The freed slot is handed out again and the table keeps its seven entries, neither shrinking
  // nor growing.
  EXPECT_EQ(Register(), 7);
  EXPECT_EQ(pGlobalData->wNumClientEntries, 7);
}

TEST_F(PmlClients, EnableAndDisableCountReferences) {
  HWND w1 = TestWindow(), w2 = TestWindow();
  const WORD a = Register(w1, kTrapMessage), b = Register(w2, kTrapMessage);
  EXPECT_EQ(PMLEnableNotification(a, kStatus, sizeof kStatus, 11), PML_SUCCESS);
  EXPECT_EQ(PMLEnableNotification(a, kStatus, sizeof kStatus, 12), PML_SUCCESS);  // the tag stays 11
  EXPECT_EQ(PMLEnableNotification(b, kStatus, sizeof kStatus, 21), PML_SUCCESS);
  // Three enables by two clients send the printer one request, since later ones find the object
  // already enabled.
  EXPECT_EQ(Count("pml enable 0104010201"), 1u);
  ASSERT_EQ(iLocateObject(kStatus, sizeof kStatus, 0), 0);
  {
    Locked<PMLObject> objects(pPortsArray[0].hTrapEnabledArray);
    // References count clients, not calls: the second enable by a added nothing.
    EXPECT_EQ(objects[0].refCount, 2);
    EXPECT_EQ(objects[0].bPMLType, PML_TYPE_UNSIGNED_8);
  }
  // One disable ends both of a's enables. b still holds a reference, so nothing is sent to the
  // printer until b disables as well.
  EXPECT_EQ(PMLDisableNotification(a, kStatus, sizeof kStatus), PML_SUCCESS);
  EXPECT_EQ(Count("pml disable 0104010201"), 0u);
  EXPECT_EQ(PMLDisableNotification(b, kStatus, sizeof kStatus), 0);  // answered by the printer
  EXPECT_EQ(Count("pml disable 0104010201"), 1u);
  EXPECT_EQ(iLocateObject(kStatus, sizeof kStatus, 0), -1);
  // The free entry is taken again.
  EXPECT_EQ(PMLEnableNotification(b, kState, sizeof kState, 22), PML_SUCCESS);
  EXPECT_EQ(iLocateObject(kState, sizeof kState, 0), 0);
  EXPECT_EQ(pPortsArray[0].objectCount, 1);
}

TEST_F(PmlClients, TrapsBeforeAReadCoalesce) {
  HWND w = TestWindow();
  const WORD c = Register(w, kTrapMessage);
  ASSERT_EQ(PMLEnableNotification(c, kStatus, sizeof kStatus, 0x1234), PML_SUCCESS);
  Script("paperout", "1");
  MSG msg{};
  ASSERT_TRUE(NextMessage(w, &msg));
  EXPECT_EQ(msg.message, UINT(kTrapMessage));
  EXPECT_EQ(msg.lParam, LPARAM((c - 1) << 16 | PML_NOTICE_TRAP));  // a window client gets the slot
  Script("door", "1");
  // Waits for the second acknowledgement first; without it, the check for a missing second notice
  // could pass before the second trap had even arrived.
  for (int i = 0; i < 200 && Count("pml trapreply") < 2; ++i) Sleep(10);
  EXPECT_EQ(Count("pml trapreply"), 2u);
  EXPECT_FALSE(NextMessage(w, &msg, 200));  // one notice for both
  WORD tag = 0, length = 0;
  BYTE value[4] = {}, type = 0;
  EXPECT_EQ(PMLReadTrap(c, &tag, value, 4, &length, &type), 1);
  EXPECT_EQ(tag, 0x1234);
  EXPECT_EQ(type, PML_TYPE_UNSIGNED_8);
  // Two wire bytes, 10 01, turned round and widened to four.
  EXPECT_EQ(Bytes(value, value + 4), (Bytes{0x01, 0x10, 0, 0}));  // the latest value
  // The first read used up the pending trap, and 0 means none is left.
  EXPECT_EQ(PMLReadTrap(c, &tag, value, 4, &length, &type), 0);
  // A trap-enabled object answers from its stored value, with no request.
  const size_t gets = Count("pml get 0104010201");
  // A two-byte buffer gets two bytes, where a four-byte one gets four.
  EXPECT_EQ(PMLGetObjectValue(c, kStatus, sizeof kStatus, value, 2, &type, &length), 2);
  EXPECT_EQ(Bytes(value, value + 2), (Bytes{0x01, 0x10}));
  EXPECT_EQ(Count("pml get 0104010201"), gets);
}

}  // namespace
