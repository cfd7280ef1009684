/*
 * Tests the manager's side of the library: stored trap values, reply hand-over, the wait for a
 * port, loss of the link and start-up failure. Some tests call the internal handlers directly with
 * hand-made messages, others post to the manager's window or let the simulated printer send. They
 * then check both what clients are told and what is left in port 0, the client table and the
 * object array. Tests that set port fields by hand put them back or free them at the end, and
 * those that lose the link empty the fixture's list of clients.
 */
#include <atomic>
#include <filesystem>
#include <thread>

#include <plat/clock.h>
#include <p1284mlc/mlc_codes.h>
#include <printersim/mlc.h>

#include "pml_fixture.h"
#include "pml_wire.h"

namespace {

using namespace pml;
using pmltest::Bytes;
using pmltest::NextMessage;
using pmltest::TestWindow;
using Manager = pmltest::PmlClientsBase;

constexpr WORD kTrapMessage = WM_USER + 42;
const BYTE kStatus[] = {1, 4, 1, 2, 1};  // unsigned
const BYTE kState[] = {1, 4, 1, 2, 20};  // unsigned

// The stored value in wire form, most significant byte first. An empty result means a length of
// zero, in which case the value's handle is not locked at all.
Bytes Stored(int object) {
  Locked<PMLObject> objects(pPortsArray[0].hTrapEnabledArray);
  const PMLObject& o = objects[object];
  if (!o.wValueLen) return {};
  Locked<BYTE> v(o.hObjValue);
  return Bytes(v.get(), v.get() + o.wValueLen);
}

// client is a handle, one more than its slot, and must not be 0.
WORD Fired(WORD client) {
  Clients t;
  return t[client - 1].wNumFired;
}

// The store stays locked from load to save, so no other change to the settings can be lost in
// between. A failed ASSERT leaves just this function; the calling test goes on, marked as failed.
void Fault(const std::string& faults) {
  printersim::Store store("LPT1");
  printersim::Store::Lock lock(store);
  printersim::Settings s = store.LoadSettings();
  std::string error;
  ASSERT_TRUE(printersim::ApplySetting(&s, "mlcfaults", faults, &error)) << error;
  ASSERT_TRUE(store.SaveSettings(s));
}

// Two trap-enabled objects of a window client.
class Traps : public Manager {
 protected:
  // The order of the two enables matters: it puts the status at index 0 with tag 1 and the state
  // at index 1 with tag 2, which the tests rely on. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    Manager::SetUp();
    window_ = TestWindow();
    client_ = Register(window_, kTrapMessage);
    ASSERT_EQ(PMLEnableNotification(client_, kStatus, sizeof kStatus, 1), PML_SUCCESS);
    ASSERT_EQ(PMLEnableNotification(client_, kState, sizeof kState, 2), PML_SUCCESS);
    ASSERT_EQ(iLocateObject(kStatus, sizeof kStatus, 0), 0);
    ASSERT_EQ(iLocateObject(kState, sizeof kState, 0), 1);
  }
  HWND window_ = nullptr;
  WORD client_ = 0;
};

TEST_F(Traps, AMalformedPairEndsTheTrapWhichIsStillAcknowledged) {
  // A trap request with three pairs. 0x20 0x01 is a header of type 8 with one data byte. The
  // second identifier has 0x0D = 13 bytes, which stops ParseNewValues there, so the third pair is
  // not stored although it is well formed.
  const Bytes trap = {0x07,
                      0x00, 0x05, 1, 4, 1, 2, 1, 0x20, 0x01, 0x05,                                   // status = 5
                      0x00, 0x0D, 1, 4, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x20, 0x01, 0x06,           // 13 bytes
                      0x00, 0x05, 1, 4, 1, 2, 20, 0x04, 0x01, 0x09};                                 // state = 9
  HandleNewValue(0, trap.data(), trap.size());
  EXPECT_EQ(Stored(0), Bytes{0x05});
  EXPECT_EQ(Stored(1), Bytes{});
  // Counts the one object that changed, not the pairs in the message.
  EXPECT_EQ(Fired(client_), 1);
  MSG msg{};
  ASSERT_TRUE(NextMessage(window_, &msg, 1000));
  EXPECT_EQ(msg.message, UINT(kTrapMessage));
  // The acknowledgement may come after HandleNewValue has returned, so it is given up to about a
  // second.
  for (int i = 0; i < 500 && Count("pml trapreply") < 1; ++i) Sleep(2);
  EXPECT_EQ(Count("pml trapreply"), 1u);
  WORD tag = 0, length = 0;
  BYTE value[4], type = 0;
  EXPECT_EQ(PMLReadTrap(client_, &tag, value, 4, &length, &type), 1);
  EXPECT_EQ(tag, 1);
  // No second entry is waiting, so the state object with tag 2 did not fire.
  EXPECT_EQ(PMLReadTrap(client_, &tag, value, 4, &length, &type), 0);
}

TEST_F(Traps, ASetReplyUpdatesTheStoredValueWithoutNotice) {
  // A set reply with status 0 and the value 01 00, which is 256. It is stored as it came and
  // turned round to 00 01 00 00 when the client reads it.
  const Bytes reply = {0x84, 0x00, 0x00, 0x05, 1, 4, 1, 2, 20, 0x04, 0x02, 0x01, 0x00};
  HandleNewValue(0, reply.data(), reply.size());
  EXPECT_EQ(Stored(1), (Bytes{0x01, 0x00}));
  EXPECT_EQ(Fired(client_), 0);
  BYTE value[4], type = 0;
  WORD length = 0;
  EXPECT_EQ(PMLGetObjectValue(client_, kState, sizeof kState, value, 4, &type, &length), 4);
  EXPECT_EQ(Bytes(value, value + 4), (Bytes{0x00, 0x01, 0, 0}));
  // Status 0x83 has its top bit set, so ParseNewValues yields no pairs and the 7 must not replace
  // the stored 256.
  const Bytes refused = {0x84, 0x83, 0x00, 0x05, 1, 4, 1, 2, 20, 0x04, 0x01, 0x07};
  HandleNewValue(0, refused.data(), refused.size());
  EXPECT_EQ(Stored(1), (Bytes{0x01, 0x00}));
  MSG msg{};
  // Covers both replies: neither leads to a notice, and set replies are not acknowledged as traps
  // are.
  EXPECT_FALSE(NextMessage(window_, &msg, 50));
  EXPECT_EQ(Count("pml trapreply"), 0u);
}

TEST_F(Manager, AReplyNobodyWaitsForIsDropped) {
  const Bytes reply = {0x80, 0x00, 0x00, 0x01, 0x09, 0x04, 0x01, 0x07};
  auto take = [&] {
    // A fresh block for each call, because a block passed to TakeMessage is not used again here.
    const DWORD block = CopyToBlock(reply.data(), reply.size());
    TakeMessage(0, block, reply.data(), WORD(reply.size()));
  };
  PMLPort& p = pPortsArray[0];
  // The reply is kept only when two things hold: the state is waiting and a requester holds the
  // port. This case and the next each lack one, and the third has both.
  p.replyState = REPLY_TIMEOUT;  // its requester gave up
  take();
  EXPECT_EQ(p.hReply, 0u);
  EXPECT_EQ(p.replyState, REPLY_TIMEOUT);
  p.replyState = REPLY_WAITING;  // but no requester holds the port
  take();
  EXPECT_EQ(p.hReply, 0u);
  // A requester of this very thread holds it.
  ASSERT_EQ(fWaitForPort(0), PML_SUCCESS);
  take();
  ReleasePort(0);
  EXPECT_NE(p.hReply, 0u);
  EXPECT_EQ(p.replyLength, reply.size());
  EXPECT_EQ(p.replyState, REPLY_RECEIVED);
  // No requester will collect the kept reply, so the port is cleaned up here.
  FreePortObjects(&p);
}

TEST_F(Manager, ASecondRequestWaitsSixtySecondsForThePort) {
  pPortsArray[0].channel = 0x0180;  // never written to: the lock is not had
  std::atomic<bool> held{false}, done{false};
  // The port has to be held by another thread than the requester's for the requester to be kept
  // waiting.
  std::thread holder([&] {
    fWaitForPort(0);
    held = true;
    held.notify_all();
    done.wait(false);  // a real wait: a sleep would move the virtual clock
    ReleasePort(0);
  });
  // The clock turns virtual once the port is really held; otherwise the requester could get it
  // first.
  held.wait(false);
  plat::clock::SetVirtual(true);
  // 1 marks a call that has not returned yet; the loop below runs until it changes.
  std::atomic<LONG> result{1};
  std::atomic<uint64_t> started{0}, ended{0};
  std::thread requester([&] {
    const BYTE request[] = {0x00, 0x00, 0x01, 0x09};
    started = plat::clock::NowMs();
    result = iWriteAndReadValue(0, request, 4, 0, nullptr, nullptr);
    ended = plat::clock::NowMs();
  });
  // Up to 400 steps of 500 ms give 200 virtual seconds, well over the sixty needed. The short real
  // sleep lets the requester run between steps.
  for (int i = 0; i < 400 && result == 1; ++i) {
    plat::clock::Advance(500);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  requester.join();
  EXPECT_EQ(result.load(), PML_TIME_OUT);
  // Both times are taken in the requester's thread around the call, so thread start-up doesn't
  // count towards the wait.
  EXPECT_GE(ended - started, 60000u);
  // The holder lets go after the checks, so the time-out can't be mistaken for a late grant.
  done = true;
  done.notify_all();
  holder.join();
  plat::clock::SetVirtual(false);
  // The channel number was made up, so it is cleared before the fixture ends.
  pPortsArray[0].channel = 0;
}

// A callback gets no context of its own, so its results go into globals. These outlive a test,
// which is why a later test sets gCallbacks back to 0.
std::atomic<LPARAM> gCallbackLParam{0};
std::atomic<int> gCallbacks{0};
std::atomic<BYTE> gStateAtCallback{0xFF};
void WINAPI Callback(WPARAM, LPARAM lParam) {
  gCallbackLParam = lParam;
  ++gCallbacks;
  gStateAtCallback = pPortsArray[0].replyState;
}

TEST_F(Manager, LinkLossReachesEveryKindOfClientAndTheWaitingRequester) {
  HWND window = TestWindow();
  // One client of each kind: told through a window, through a callback, and a polling one that
  // gets no notice but has a request under way.
  const WORD w = Register(window, kTrapMessage), cb = Register(nullptr, 0, Callback), poll = Register();
  ASSERT_EQ(PMLEnableNotification(w, kStatus, sizeof kStatus, 1), PML_SUCCESS);
  HWND hidden = nullptr;
  {
    Clients t;
    // The table holds the window handle as a number. This is the window through which the callback
    // client gets its messages.
    hidden = reinterpret_cast<HWND>(uintptr_t(t[cb - 1].hClientWnd));
  }
  ASSERT_TRUE(IsWindow(hidden));
  Fault("stall");  // the request below is never answered
  // The request blocks, so it runs in its own thread. The link is cut once the port shows
  // REPLY_WAITING, which puts the loss in the middle of the wait.
  std::atomic<LONG> result{1};
  std::thread requester([&] {
    BYTE value[8], type;
    WORD length;
    result = PMLGetObjectValue(poll, kState, sizeof kState, value, sizeof value, &type, &length);
  });
  while (pPortsArray[0].replyState != REPLY_WAITING) Sleep(1);
  ProcessDisconnectMessage(0, TRUE);
  requester.join();
  EXPECT_EQ(result.load(), PML_LINK_LOST);
  EXPECT_EQ(gCallbacks.load(), 1);
  EXPECT_EQ(gCallbackLParam.load(), LPARAM(cb << 16 | PML_NOTICE_LINK_LOST));  // the handle, for a callback
  EXPECT_EQ(gStateAtCallback.load(), REPLY_DISCONNECTED);                      // told before the callback ran
  MSG msg{};
  ASSERT_TRUE(NextMessage(window, &msg, 1000));
  EXPECT_EQ(msg.message, UINT(kTrapMessage));
  EXPECT_EQ(msg.lParam, LPARAM((w - 1) << 16 | PML_NOTICE_LINK_LOST));  // the slot, for a window
  // The window goes away while this thread handles its messages, so they are dispatched here for
  // up to 100 rounds.
  for (int i = 0; i < 100 && IsWindow(hidden); ++i) NextMessage(hidden, &msg, 10), DispatchMessageW(&msg);
  EXPECT_FALSE(IsWindow(hidden));
  Clients t;
  for (WORD c : {w, cb, poll}) EXPECT_TRUE(EmptyClientPort(t[c - 1])) << c;
  EXPECT_EQ(pPortsArray[0].channel, 0);
  EXPECT_EQ(pPortsArray[0].hTrapEnabledArray, 0u);
  // The handles were freed with the link, so the fixture must not treat them as registered.
  clients_.clear();
}

TEST_F(Manager, ForgedMessagesAreIgnored) {
  const WORD poll = Register(), cb = Register(nullptr, 0, Callback);
  HWND manager = reinterpret_cast<HWND>(uintptr_t(pGlobalData->hManagerWnd));
  HWND hidden = nullptr;
  {
    Clients t;
    hidden = reinterpret_cast<HWND>(uintptr_t(t[cb - 1].hClientWnd));
  }
  gCallbacks = 0;
  // A port above 2, to the manager in the companion program.
  EXPECT_TRUE(PostMessageW(manager, PML_MLC_MESSAGE, 3, MLC_DISCONNECT));
  EXPECT_TRUE(PostMessageW(manager, PML_MLC_MESSAGE, 0xFFFF, MLC_DISCONNECT));
  // Slots that are not this process's callback clients: a polling client's,
  // and one beyond the table.
  EXPECT_EQ(SendMessageW(hidden, PML_CLIENT_MESSAGE, 0, LPARAM((poll - 1) << 16)), 0);
  // The slot travels in the high word of lParam: 400 << 16 asks for slot 400.
  EXPECT_EQ(SendMessageW(hidden, PML_CLIENT_MESSAGE, 0, LPARAM(400 << 16)), 0);
  EXPECT_EQ(gCallbacks.load(), 0);
  // The same message with the right slot does run the callback, which shows that the two before
  // were refused for their slots and not for their form.
  EXPECT_EQ(SendMessageW(hidden, PML_CLIENT_MESSAGE, 0, LPARAM((cb - 1) << 16)), 0);
  EXPECT_EQ(gCallbacks.load(), 1);
  // The manager is still serving the port's clients.
  BYTE value[4], type;
  WORD length;
  const BYTE state[] = {1, 4, 1, 2, 20};
  EXPECT_EQ(PMLGetObjectValue(poll, state, sizeof state, value, 4, &type, &length), 4);
  Clients t;
  EXPECT_FALSE(EmptyClientPort(t[poll - 1]));
}

TEST_F(Manager, TheLinkLostEventOfTheChannelFreesThePortsClients) {
  HWND window = TestWindow();
  const WORD w = Register(window, kTrapMessage);
  HWND manager = reinterpret_cast<HWND>(uintptr_t(pGlobalData->hManagerWnd));
  // The same loss as a direct ProcessDisconnectMessage call, but arriving by the manager's message
  // queue, with 0 as the port.
  EXPECT_TRUE(PostMessageW(manager, PML_MLC_MESSAGE, 0, MLC_DISCONNECT));
  MSG msg{};
  // The manager works on its own time, so the notice is awaited before the table and the channel
  // are looked at.
  ASSERT_TRUE(NextMessage(window, &msg));
  EXPECT_EQ(msg.lParam, LPARAM((w - 1) << 16 | PML_NOTICE_LINK_LOST));
  Clients t;
  EXPECT_TRUE(EmptyClientPort(t[w - 1]));
  EXPECT_EQ(pPortsArray[0].channel, 0);
  BYTE value[4], type;
  WORD length;
  // The slot is free now, so the old handle is refused as an argument, not reported as a lost
  // link.
  EXPECT_EQ(PMLGetObjectValue(w, kState, sizeof kState, value, 4, &type, &length), PML_BAD_ARGUMENT);
  clients_.clear();
}

}  // namespace

namespace {

using namespace pml;
using pmltest::NextMessage;
using Manager = pmltest::PmlClientsBase;

TEST_F(Manager, AProgramThatCannotStartLeavesTheInitLockFree) {
  const std::string empty = plat::root::Path() + "/nomodules";
  std::filesystem::create_directory(empty);
  // The manager's program is looked up in an empty directory, so it can't be started.
  ASSERT_TRUE(plat::machine::Set("ModuleDir", empty));
  // Starts at 7 to show that the failed call sets the handle to 0.
  WORD client = 7;
  EXPECT_EQ(PMLRegister(0, nullptr, 0, nullptr, &client), PML_FAILED);
  EXPECT_EQ(client, 0);
  std::atomic<DWORD> waited{WAIT_TIMEOUT};
  // A mutex can be taken again by the thread that owns it, so a lock left behind would go
  // unnoticed here. Another thread with a wait of 0 sees it at once.
  std::thread other([&] {
    waited = WaitForSingleObject(InitMutex, 0);
    if (waited == WAIT_OBJECT_0) ReleaseMutex(InitMutex);
  });
  other.join();
  EXPECT_EQ(waited.load(), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(PMLRegister(0, nullptr, 0, nullptr, &client), PML_FAILED);  // again -11, not a time-out
  Clients t;
  // Neither failed registration may leave a slot taken.
  for (int slot = 0; slot < kFirstClientEntries; ++slot) EXPECT_TRUE(EmptyClientPort(t[slot]));
}

std::atomic<LPARAM> gTrapLParam{0};
void WINAPI TrapCallback(WPARAM, LPARAM lParam) { gTrapLParam = lParam; }

TEST_F(Manager, ACallbackClientIsCalledOnItsOwnThreadForATrap) {
  Register();  // handle 1, so the callback client's handle and slot differ from 0
  // Handle 2 in slot 1, so the lParam check below can tell one from the other.
  const WORD cb = Register(nullptr, 0, TrapCallback);
  const BYTE status[] = {1, 4, 1, 2, 1};
  ASSERT_EQ(PMLEnableNotification(cb, status, sizeof status, 5), PML_SUCCESS);
  Script("busy", "1");
  HWND hidden = nullptr;
  {
    Clients t;
    hidden = reinterpret_cast<HWND>(uintptr_t(t[cb - 1].hClientWnd));
  }
  MSG msg{};
  ASSERT_TRUE(NextMessage(hidden, &msg));
  EXPECT_EQ(msg.message, UINT(PML_CLIENT_MESSAGE));
  // The callback runs inside this dispatch, on the test's own thread; the value can be checked
  // right after.
  DispatchMessageW(&msg);
  EXPECT_EQ(gTrapLParam.load(), LPARAM(cb << 16 | PML_NOTICE_TRAP));
  WORD tag = 0, length = 0;
  BYTE value[2], type = 0;
  EXPECT_EQ(PMLReadTrap(cb, &tag, value, 2, &length, &type), 1);
  EXPECT_EQ(tag, 5);
  // The buffer is least significant byte first, so this is the upper byte of the two-byte status.
  EXPECT_EQ(value[1], 0x40);
}

}  // namespace
