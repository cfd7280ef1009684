/*
 * Checks how attaching, detaching and loading change the shared records, using real second
 * processes started from mlc_child. A test seeds fields in pPerPortInfo or keys in the settings
 * file, lets a child or this process attach or detach, and reads the fields back. The child
 * answers through a result file, so waiting for its line also puts the two processes in order.
 * Tests on Attached begin with this process counted once; the plain tests attach and detach for
 * themselves, and an unpaired attach would spoil the count for the next one.
 */
#include <atomic>
#include <fstream>
#include <thread>

#include <memsvc/memsvc.h>
#include <nt/profile.h>
#include <p1284mlc/mlc_codes.h>
#include <plat/testing.h>
#include <plat/text.h>

#include "mlc_fixture.h"

namespace {

using namespace mlc;
using mlctest::Attached;
using plat::testing::Child;
using plat::testing::WaitForFileLine;

// A key written here reaches the tuning variables only when LoadIniValues runs, directly or within
// an attach.
bool Ini(const std::string& key, const std::string& value) {
  return WritePrivateProfileStringW(u"p1284mlc", plat::ToUtf16(key).c_str(), plat::ToUtf16(value).c_str(),
                                    u"PRNSHARE.INI");
}

std::string Said() { return plat::root::Path() + "/said"; }

// Holds a port's lock on a thread of its own until released.
class PortHolder {
 public:
  // Returns only when the thread has the lock, so a child started afterwards is sure to find the
  // port busy. Taking and releasing stay on one thread because a mutex belongs to the thread that
  // took it.
  explicit PortHolder(BYTE port)
      : thread_([this, port] {
          ObtainPPI(port);
          held_ = true;
          while (!stop_) Sleep(1);
          ReleasePPI(port);
        }) {
    while (!held_) Sleep(1);
  }
  ~PortHolder() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before the thread, since members are initialised in this order and the thread uses
  // both flags at once.
  std::atomic<bool> held_{false}, stop_{false};
  std::thread thread_;
};

TEST_F(Attached, TheFirstProcessInitialisesAndAJoinerCounts) {
  EXPECT_EQ(pMlcGlobalData->dwMlcAttachCount, 1u);
  EXPECT_EQ(pMlcGlobalData->bMLCSetupDone, 0u);
  for (int port = 0; port < kPorts; ++port) {
    EXPECT_EQ(pPerPortInfo[port].bHostMlcRevision, MLC_HOST_REVISION);
    EXPECT_EQ(pPerPortInfo[port].bLastMlcCommand, NO_COMMAND);
    EXPECT_EQ(pPerPortInfo[port].fMlcInitDone, 0u);
  }
  // These two values differ from the initial 255 and 3. The child reporting 7 for LPT2's last
  // command and 9 for LPT3's revision proves that a joiner does not initialise the records again.
  pPerPortInfo[1].bLastMlcCommand = MLC_CONFIG_SOCKET;
  pPerPortInfo[2].bHostMlcRevision = 9;
  Child child("mlc_child", {"report", Said()});
  EXPECT_EQ(WaitForFileLine(Said()), "2 3,3,9 255,7,255 0,0,0");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(pMlcGlobalData->dwMlcAttachCount, 1u);
}

TEST_F(Attached, AJoinerMapsOnlyPortsInUseAtAttachAndLaterOnTheirFirstLock) {
  Channels(0, 4, 2, MLC_STREAM_CHANNEL);
  const std::string go = plat::root::Path() + "/go";
  Child child("mlc_child", {"lazy", Said(), go});
  // Only LPT1 has channels when the child attaches, so only its area is mapped.
  EXPECT_EQ(WaitForFileLine(Said()), "1,0,0");
  PerPortInfo* p = ObtainPPI(1);
  p->hDeviceId = TextBlock(1, "MFG:Brevant;", kDeviceIdBlock);
  ReleasePPI(1);
  // Written last: the child reads LPT2's record as soon as this file exists, so the text must be
  // complete and the lock free.
  std::ofstream(go) << "go\n";
  EXPECT_EQ(WaitForFileLine(Said() + "2"), "1,1,0 MFG:Brevant;");
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(Attached, AnEarlierDetachFreesOnlyIdlePortsAndSkipsBusyOnes) {
  Channels(0, 4, 1, MLC_MESSAGE_CHANNEL);
  const DWORD lpt1Id = TextBlock(0, "one", kDeviceIdBlock);
  pPerPortInfo[0].hDeviceId = lpt1Id;
  pPerPortInfo[1].hDeviceId = TextBlock(1, "two", kDeviceIdBlock);
  pPerPortInfo[1].hSocketInfoArray = AllocMLCCheck(1, 2 * sizeof(SocketInfo));
  pPerPortInfo[1].bSocketInfoCount = 2;
  const DWORD lpt3Id = TextBlock(2, "three", kDeviceIdBlock);
  pPerPortInfo[2].hDeviceId = lpt3Id;
  // A marker on each port: the detach puts NO_COMMAND back on the ports it gets to, so MLC_CREDIT
  // left standing means the port was skipped.
  for (int port = 0; port < kPorts; ++port) pPerPortInfo[port].bLastMlcCommand = MLC_CREDIT;
  {
    // Held in this block through the child's whole run; "done" is said only after its detach.
    PortHolder busy(2);
    Child child("mlc_child", {"join", Said()});
    EXPECT_EQ(WaitForFileLine(Said()), "done");
    EXPECT_EQ(child.Wait(), 0);
  }
  // LPT1 has a channel in use: kept.
  EXPECT_EQ(pPerPortInfo[0].hDeviceId, lpt1Id);
  EXPECT_NE(pPerPortInfo[0].hChanPtrArray, 0u);
  // The reset does not depend on being idle: LPT1 keeps its blocks but still loses its last
  // command.
  EXPECT_EQ(pPerPortInfo[0].bLastMlcCommand, NO_COMMAND);
  // LPT2 is idle: its blocks went.
  EXPECT_EQ(pPerPortInfo[1].hDeviceId, 0u);
  EXPECT_EQ(pPerPortInfo[1].hSocketInfoArray, 0u);
  EXPECT_EQ(pPerPortInfo[1].bSocketInfoCount, 0u);
  EXPECT_EQ(pPerPortInfo[1].bLastMlcCommand, NO_COMMAND);
  // LPT3 was busy past the timed wait: untouched.
  EXPECT_EQ(pPerPortInfo[2].hDeviceId, lpt3Id);
  EXPECT_EQ(pPerPortInfo[2].bLastMlcCommand, MLC_CREDIT);
  EXPECT_EQ(pMlcGlobalData->dwMlcAttachCount, 1u);
}

TEST(Detach, TheLastProcessFreesEveryPortBlock) {
  ASSERT_TRUE(ProcessAttach(GetModuleHandleW(nullptr)));
  // An outside view of LPT1's area, to see its blocks after the detach.
  const DWORD area = memCreateSharedArea(0xA0000, "p1284mlc_SHARED_PORT_LPT1\n", 0xF10000, nullptr);
  ASSERT_NE(area, 0u);
  PerPortInfo* p = ObtainPPI(0);
  p->hChanPtrArray = AllocMLCCheck(0, 8);
  p->bChannelsAllocated = 2;
  // A channel in use protects the port from an earlier detach, but not from the last one.
  p->bChannelsUsed = 1;
  p->hDeviceId = AllocMLCCheck(0, kDeviceIdBlock);
  p->hSocketInfoArray = AllocMLCCheck(0, sizeof(SocketInfo));
  LockMLCCheck(0, p->hSocketInfoArray);  // a lock left behind does not keep it
  // Copied while the record is still mapped; after the detach only the outside view can be asked,
  // and size 0 means the block is gone.
  const DWORD blocks[] = {p->hChanPtrArray, p->hDeviceId, p->hSocketInfoArray};
  ReleasePPI(0);
  ProcessDetach();
  for (DWORD b : blocks) EXPECT_EQ(memBlockSize(area, b), 0u) << b;
  memReleaseSharedArea(area);
  // The next process starts afresh.
  ASSERT_TRUE(ProcessAttach(GetModuleHandleW(nullptr)));
  EXPECT_EQ(pMlcGlobalData->dwMlcAttachCount, 1u);
  EXPECT_EQ(pPerPortInfo[0].hChanPtrArray, 0u);
  ProcessDetach();
}

TEST(Detach, ACallBeforeOrAfterTheAttachDoesNothing) {
  ProcessDetach();
  ASSERT_TRUE(ProcessAttach(GetModuleHandleW(nullptr)));
  // Succeeds without counting again, so the first detach below undoes both calls and the second
  // finds nothing to do.
  ASSERT_TRUE(ProcessAttach(GetModuleHandleW(nullptr)));  // one attach per process
  EXPECT_EQ(pMlcGlobalData->dwMlcAttachCount, 1u);
  ProcessDetach();
  ProcessDetach();
  EXPECT_EQ(pMlcGlobalData, nullptr);
}

TEST(Load, AMutexNameTakenByAnotherKindOfObjectFailsTheLoad) {
  for (const char* name : {"PPI_API_MUTEX_LPT3", "READ_API_MUTEX_LPT1", "p1284mlc_MLCMGDMutex_"}) {
    SCOPED_TRACE(name);
    // Events and mutexes share one namespace, so a mutex cannot be created under this name while
    // the event exists. Closing the event frees the name for the attach below.
    HANDLE squatter = CreateEventA(nullptr, FALSE, FALSE, name);
    ASSERT_NE(squatter, nullptr);
    EXPECT_EQ(LoadLibraryW(u"p1284mlc.DLL"), nullptr);
    CloseHandle(squatter);
    // Nothing stayed attached: the next process is the first again.
    ASSERT_TRUE(ProcessAttach(GetModuleHandleW(nullptr)));
    EXPECT_EQ(pMlcGlobalData->dwMlcAttachCount, 1u);
    ProcessDetach();
  }
  // With the names free the same load works, so the failures above came from the names alone.
  HMODULE loaded = LoadLibraryW(u"p1284mlc.DLL");
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(GetProcAddress(loaded, "MLCSetup"), nullptr);
  typedef int(WINAPI * Wep)(int);
  EXPECT_EQ(reinterpret_cast<Wep>(reinterpret_cast<void (*)()>(GetProcAddress(loaded, "WEP")))(0), 1);
  EXPECT_TRUE(FreeLibrary(loaded));
}

struct TuningCase {
  const char* key;
  int* variable;
  int defaultValue;
};

const TuningCase kTuning[] = {
    {"MLC_PACKET_TIMEOUT_WHILE_BUSY", &gMLC_Packet_TimeOut_While_Busy, 2000},
    {"MLC_PACKET_TIMEOUT_WHILE_NOT_BUSY", &gMLC_Packet_TimeOut_While_Not_Busy, 1000},
    {"MLC_INTER_PACKET_TIME_OUT", &gMLC_Inter_Packet_Time_Out, 150},
    {"MIN_POLL_INTERVAL", &gMin_Poll_Interval, 100},
    {"MAX_POLL_INTERVAL", &gMax_Poll_Interval, 500},
    {"PingInterval", &gPingInterval, 15},
    {"TO_HOST_PACKET_SIZE", &gTO_HOST_PACKET_SIZE, 1024},
    {"TO_PERI_PACKET_SIZE", &gTO_PERI_PACKET_SIZE, 1026},
    {"GRANT_CREDIT_FAST_SIZE", &gGRANT_CREDIT_FAST_SIZE, 32767},
    {"CreditTimeout", &gCreditTimeout, 5000},
    {"DoMemCopy", &g_bDoMemCopy, 1},
    {"PPI_MUTEX_TIMEOUT", &gPPI_Mutex_Timeout, 100},
    {"MLC_FORCE_POLL", &gMlc_Force_Poll, 0},
    {"MLC_RESENT_STREAM_PACKET", &gRetry_Resent_Stream_Packet, 0},
};

TEST(Tuning, AnEmptySectionGivesTheDefaults) {
  ASSERT_TRUE(Ini("unrelated", "1"));
  // No default is -7, so a variable that the load passes over would show.
  for (const TuningCase& t : kTuning) *t.variable = -7;
  LoadIniValues();
  for (const TuningCase& t : kTuning) EXPECT_EQ(*t.variable, t.defaultValue) << t.key;
}

TEST(Tuning, EachKeySetsItsValue) {
  // Each key gets its own number, 11 for the first up to 24 for the fourteenth, so two keys wired
  // to the wrong variables cannot pass.
  int value = 11;
  for (const TuningCase& t : kTuning)
    ASSERT_TRUE(Ini(t.key, std::to_string(value++)));
  LoadIniValues();
  value = 11;
  for (const TuningCase& t : kTuning) EXPECT_EQ(*t.variable, value++) << t.key;
  // Each attach reads them.
  ASSERT_TRUE(Ini("MAX_POLL_INTERVAL", "750"));
  ASSERT_TRUE(ProcessAttach(GetModuleHandleW(nullptr)));
  EXPECT_EQ(gMax_Poll_Interval, 750);
  ProcessDetach();
}

}  // namespace
