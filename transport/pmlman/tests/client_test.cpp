#include <thread>

#include <plat/clock.h>

#include "pml_fixture.h"
#include "pml_wire.h"

namespace {

using namespace pml;
using pmltest::Attached;
using pmltest::Bytes;

const BYTE kState[] = {1, 4, 1, 2, 20};    // unsigned
const BYTE kStatus[] = {1, 4, 1, 2, 1};    // unsigned, the device status
const BYTE kSigned[] = {1, 4, 1, 2, 5};    // signed
const BYTE kText[] = {1, 1, 3, 2};         // text

TEST_F(Attached, APollingClientGetsAndSetsValues) {
  const WORD c = Register();
  ASSERT_EQ(c, 1);
  EXPECT_EQ(pGlobalData->managerState, unsigned(PML_MANAGER_RUNNING));
  EXPECT_NE(pPortsArray[0].channel, 0);
  BYTE value[8] = {};
  BYTE type = 0xFF;
  WORD length = 0;
  EXPECT_EQ(PMLGetObjectValue(c, kText, sizeof kText, value, sizeof value, &type, &length), 6);
  EXPECT_EQ(type, PML_TYPE_STRING);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(value), 6), "INKJET");
  const BYTE minus200[] = {0x38, 0xFF, 0xFF, 0xFF};
  BYTE reply[4] = {};
  WORD replyLength = 0;
  EXPECT_EQ(PMLSetObjectValue(c, kSigned, sizeof kSigned, minus200, PML_TYPE_SIGNED, 4, reply, 4, &replyLength), 1);
  EXPECT_EQ(replyLength, 4);
  EXPECT_EQ(Bytes(reply, reply + 4), Bytes(minus200, minus200 + 4));
  EXPECT_EQ(PMLGetObjectValue(c, kSigned, sizeof kSigned, value, 4, &type, &length), 4);
  EXPECT_EQ(type, PML_TYPE_SIGNED);
  EXPECT_EQ(Bytes(value, value + 4), Bytes(minus200, minus200 + 4));
  // A polling client asks for no traps.
  EXPECT_EQ(PMLEnableNotification(c, kState, sizeof kState, 7), PML_NO_WINDOW);
}

}  // namespace
