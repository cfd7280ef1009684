/*
 * Checks the port-level calls below the packet protocol: device-ID parsing and copying, opening
 * and forgetting port handles, the escape entry, the last link error and flushing. Ports are
 * numbered from 0, so port 0 is LPT1 and port 2 is LPT3. Tests on Attached start from fresh state
 * and call SimPort before using a port that must open; leaving that out is how they get a port
 * that fails. The plain tests call functions that need no attached process.
 */
#include <cstring>
#include <string>

#include <p1284mlc/p1284mlc.h>
#include <printersim/store.h>
#include <vcomm/vcomm.h>

#include "mlc_fixture.h"

namespace {

using namespace mlc;
using mlctest::Attached;
using mlctest::SimPort;

// A failed assertion leaves just this helper, and the calling test runs on.
void SimQueue(const std::string& port, const std::string& bytes) {
  printersim::Store store(port);
  printersim::Store::Lock lock(store);
  ASSERT_TRUE(store.QueueToHost(bytes));
}

// A full copy needs room for the text and its NUL, 7 bytes here. When truncating, size less 2
// characters are copied before the NUL: size 6 gives "MFG:" and leaves the last byte alone, size 2
// gives an empty text, and size 1 or less writes nothing. The result is MLC_BUFFER_TOO_SMALL even
// when a shortened text was written.
TEST(DeviceIdCopy, NothingIsWrittenOutsideTheCallersSize) {
  const std::string id = "MFG:B;";  // 6 characters
  struct Case {
    int size;
    bool truncate;
    LONG result;
    const char* buffer;  // what the 8-byte buffer of 'Z's reads afterwards
  } cases[] = {
      {7, false, MLC_SUCCESS, "MFG:B;\0Z"},
      {6, false, MLC_BUFFER_TOO_SMALL, "ZZZZZZZZ"},
      {0, false, MLC_BUFFER_TOO_SMALL, "ZZZZZZZZ"},
      {7, true, MLC_SUCCESS, "MFG:B;\0Z"},
      {6, true, MLC_BUFFER_TOO_SMALL, "MFG:\0ZZZ"},
      {2, true, MLC_BUFFER_TOO_SMALL, "\0ZZZZZZZ"},
      {1, true, MLC_BUFFER_TOO_SMALL, "ZZZZZZZZ"},
      {0, true, MLC_BUFFER_TOO_SMALL, "ZZZZZZZZ"},
      {-3, true, MLC_BUFFER_TOO_SMALL, "ZZZZZZZZ"},
  };
  for (const Case& c : cases) {
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(CopyDeviceIdText(id.c_str(), int(id.size()), buffer, c.size, c.truncate), c.result) << c.size;
    // Both strings are built with a count of 8, so the bytes after the NUL are compared too.
    EXPECT_EQ(std::string(buffer, 8), std::string(c.buffer, 8)) << c.size << " " << c.truncate;
  }
  // A null buffer is refused although the stated size would hold the empty text.
  EXPECT_EQ(CopyDeviceIdText("", 0, nullptr, 10, true), MLC_BUFFER_TOO_SMALL);
}

TEST_F(Attached, DeviceIdFromTheKeptTextWhenThePortOpens) {
  SimPort("LPT1");
  const std::string id = "MFG:Brevant;CMD:MLC;";
  // With this block filled in, the ID comes from it once the port opens.
  pPerPortInfo[0].hDeviceId = TextBlock(0, id.c_str(), kDeviceIdBlock);
  char buffer[64];
  struct Case {
    int size;
    LONG result;
    std::string text;  // up to the first NUL, or the untouched 'Z's
  } cases[] = {
      {int(id.size()) + 1, MLC_SUCCESS, id},
      {int(id.size()), MLC_BUFFER_TOO_SMALL, ""},  // started empty, nothing copied
      {1, MLC_BUFFER_TOO_SMALL, ""},
      {0, MLC_BUFFER_TOO_SMALL, "ZZZZ"},
  };
  for (const Case& c : cases) {
    std::memset(buffer, 'Z', sizeof buffer);
    // Ends the filler after four characters, so an untouched buffer reads "ZZZZ" and can be
    // compared as a string.
    buffer[4] = '\0';
    EXPECT_EQ(MLCGetDeviceId(0, buffer, c.size), c.result) << c.size;
    EXPECT_EQ(std::string(buffer), c.text) << c.size;
    if (c.result != MLC_SUCCESS) {
      EXPECT_EQ(buffer[5], 'Z');
    }
  }
  EXPECT_NE(hPortArray[0], nullptr);  // the handle it opened stays
  EXPECT_EQ(MLCGetDeviceId(3, buffer, 64), MLC_BAD_PORT);
  // Without kept text the ID reads empty.
  SimPort("LPT2");
  // One byte is enough for the NUL of an empty ID.
  EXPECT_EQ(MLCGetDeviceId(1, buffer, 1), MLC_SUCCESS);
  EXPECT_EQ(buffer[0], '\0');
}

// The first two bytes hold a high-byte-first length that counts itself: 0x0008 means 6 characters.
// The text ends at the declared length, at the bytes returned or at a NUL, whichever comes first.
// A declared 0x0108 (264) with 258 bytes returned therefore gives 256.
TEST(DeviceIdAnswer, TheTextFollowsTheLengthBytes) {
  struct Case {
    std::string raw;
    DWORD returned;
    LONG result;
    int length;
  } cases[] = {
      {std::string("\x00\x08MFG:B;", 8), 8, MLC_SUCCESS, 6},
      {std::string("\x00\x18MFG:B;", 8), 8, MLC_SUCCESS, 6},         // declares more than came
      {std::string("\x00\x06MFG:B;", 8), 8, MLC_SUCCESS, 4},         // declares less
      {std::string("\x00\x08MF\0:B;", 8), 8, MLC_SUCCESS, 2},       // a NUL ends it
      {std::string("\x01\x08", 2) + std::string(262, 'x'), 258, MLC_SUCCESS, 256},
      {std::string("\x00\x02", 2), 2, MLC_DEVICE_ID_TOO_SHORT, 0},
      {std::string("\x00\x00MFG", 5), 5, MLC_DEVICE_ID_TOO_SHORT, 0},  // a refused request leaves zeros
      {std::string("\x00\x08MFG:B;", 8), 1, MLC_DEVICE_ID_TOO_SHORT, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 to show that a failure also writes the length, as 0.
    int length = -1;
    EXPECT_EQ(DeviceIdText(c.raw.data(), c.returned, &length), c.result) << c.raw;
    EXPECT_EQ(length, c.length) << c.raw;
  }
}

TEST_F(Attached, DeviceIdOfAPortThatCannotBeOpened) {
  char buffer[16] = "untouched";
  // Failure still leaves the caller an empty string in place of the old contents.
  EXPECT_EQ(MLCGetDeviceId(2, buffer, sizeof buffer), MLC_DEVICE_FAILURE);
  EXPECT_EQ(buffer[0], '\0');
  // The block for the text is made on the way.
  EXPECT_NE(pPerPortInfo[2].hDeviceId, 0u);
}

TEST_F(Attached, EscapeFunctionsReachOnlyTheThreePorts) {
  SimPort("LPT1");
  BYTE id[64] = {};
  // A port byte above 2 touches no port.
  EXPECT_EQ(MLCEscapeCommFunction(0x0380, 1, nullptr, 0, id, 0, 0), 0u);
  EXPECT_EQ(MLCEscapeCommFunction(0xFF80, 1, nullptr, 0, id, 0, 0), 0u);
  // Handles are opened on demand, so null entries show that no port was reached.
  for (HANDLE h : hPortArray) EXPECT_EQ(h, nullptr);
  EXPECT_NE(MLCEscapeCommFunction(0x0080, 23, nullptr, 0, nullptr, 0, 0), 0u);  // ping
  EXPECT_NE(hPortArray[0], nullptr);
}

TEST_F(Attached, PortHandles) {
  SimPort("LPT1");
  EXPECT_EQ(GetHportVal(3), nullptr);
  // The first call opens the port and the second returns the same handle.
  HANDLE mine = GetHportVal(0);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetHportVal(0), mine);
  ReleasePortHandle(0);  // forgotten, not closed: the handle still works
  DWORD n = 0;
  EXPECT_TRUE(VCOMM_WriteComm(mine, reinterpret_cast<const BYTE*>("x"), 1, &n));
  EXPECT_EQ(hPortArray[0], nullptr);
  // After ReleasePortHandle the table no longer holds the handle, so closing it falls to the test.
  EXPECT_TRUE(VCOMM_CloseComm(mine));
  EXPECT_EQ(GetHportVal(1), nullptr);  // LPT2 does not exist here
  EXPECT_EQ(MLCGetPortHandle(3), nullptr);
  HANDLE kept = MLCGetPortHandle(0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(MLCReleasePortHandle(kept), TRUE);
  EXPECT_EQ(MLCReleasePortHandle(nullptr), 0);
}

TEST_F(Attached, LastLinkErrorByPortOrByChannel) {
  // Two slots on port 1 with a record in slot 1 alone, so the handle 0x0181 (port 1, 0x80 plus
  // slot 1) is valid. 0x0180 names the empty slot and 0x0101 lacks the 0x80 bit.
  Channels(1, 2, 1, MLC_STREAM_CHANNEL);
  pPerPortInfo[1].fMlcInitDone = 1;
  pPerPortInfo[1].dwLastLinkError = MLC_CE_PTO;
  EXPECT_EQ(MLCGetLastLinkError(1, 0), MLC_CE_PTO);
  EXPECT_EQ(MLCGetLastLinkError(0, 0), 0);
  // A port out of range reads as no error, unlike a bad handle.
  EXPECT_EQ(MLCGetLastLinkError(7, 0), 0);
  EXPECT_EQ(MLCGetLastLinkError(0, 0x0181), MLC_CE_PTO);  // the handle's port wins
  EXPECT_EQ(MLCGetLastLinkError(1, 0x0180), MLC_INVALID_HANDLE);
  EXPECT_EQ(MLCGetLastLinkError(1, 0x0101), MLC_INVALID_HANDLE);
}

TEST_F(Attached, FlushingDiscardsEverythingWaiting) {
  SimPort("LPT1");
  ASSERT_NE(GetPortHandle(0), nullptr);
  SimQueue("LPT1", std::string(40, 'q'));
  EXPECT_EQ(FlushIncomingData(&pPerPortInfo[0]), MLC_PACKET_SUCCESSFUL);
  BYTE rest[8];
  // Preset to a wrong count, so ReadPortOnce has to store the 0 itself.
  DWORD n = 99;
  EXPECT_EQ(ReadPortOnce(0, rest, sizeof rest, &n), MLC_PACKET_SUCCESSFUL);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(FlushIncomingData(&pPerPortInfo[0]), MLC_PACKET_SUCCESSFUL);  // nothing waiting
  // A port that cannot be read fails.
  EXPECT_EQ(FlushIncomingData(&pPerPortInfo[2]), MLC_PACKET_FAILED);
}

// The count alone decides: the copy goes on past a NUL, as the 'e' shows, and a count of 0 or
// below copies nothing.
TEST(Copy, CopiesExactlyCountBytes) {
  char to[6] = "-----";
  lstrncpy(to, "abc\0e", 5);
  EXPECT_EQ(std::string(to, 5), std::string("abc\0e", 5));
  lstrncpy(to, "zzzzz", 0);
  lstrncpy(to, "zzzzz", -1);
  EXPECT_EQ(to[0], 'a');
}

}  // namespace
