// Packets of the producer through the hooks.
#include <gtest/gtest.h>

#include "ddi_packet_format.h"
#include "recording.h"

using kmhalf::Bytes;
using ddi_test::Job;

namespace {

// The answers come from the recording seams: NextBand says yes until a handler is set, and the
// font query knows Arial alone. JobStart creates the brush list, which DrvSplEndDoc must release
// and clear before the job is closed. The second StartDoc runs JobStart again and passes its reset
// value of 1.
TEST(RoundTrip, StartDocStartPageNextBandFontQueryAndClose) {
  Job job;
  Bytes devmode(1312, 0x11);
  EXPECT_TRUE(kmhalf::StartDocPacket(devmode, 0).Send(job));
  EXPECT_NE(job.jb()->brushList, nullptr);
  EXPECT_TRUE(kmhalf::StartPagePacket().Send(job));
  EXPECT_TRUE(kmhalf::NextBandPacket(0x10000).Send(job));
  job.seams.onNextBand = [](DeviceContext*) -> uint16_t { return 0; };
  EXPECT_FALSE(kmhalf::NextBandPacket(0x20000).Send(job));
  EXPECT_TRUE(kmhalf::FontQueryPacket(u"Arial").Send(job));
  EXPECT_EQ(job.seams.lastFace, u"Arial");
  EXPECT_FALSE(kmhalf::FontQueryPacket(u"Nope").Send(job));
  EXPECT_TRUE(kmhalf::StartDocPacket(devmode, 1).Send(job));
  EXPECT_EQ(job.seams.lastReset, 1u);
  DrvSplEndDoc(job.dc());
  EXPECT_EQ(job.jb()->brushList, nullptr);
  job.Close();
  EXPECT_EQ(job.seams.calls, (std::vector<std::string>{"JobStart", "StartPage", "NextBand", "NextBand", "FontQuery",
                                                       "FontQuery", "JobStart", "Disable"}));
}

TEST(RoundTrip, ProducerBytesAreTheWireFormat) {
  // Hand-checked encodings of the producer.
  Bytes clip = kmhalf::ClipSubBlock({{1, 2, 3, 4}});
  // The size field starts at the odd offset 9 and counts the whole block: 17 bytes of header plus
  // 16 for one rectangle make 33.
  Bytes clipExpected = {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 33, 0, 0, 0, 1, 0, 0, 0,
                        1,    0, 0, 0, 2, 0, 0, 0, 3, 0,  0, 0, 4, 0, 0, 0};
  EXPECT_EQ(clip, clipExpected);
  Bytes la = kmhalf::LineAttrsSubBlock({4, {7}});
  EXPECT_EQ(la, (Bytes{0, 1, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}));
  kmhalf::Surface s;
  s.width = 2;
  s.height = 1;
  // A negative stride is sent as two's complement, F8 FF FF FF, while the byte total in the header
  // stays positive at 8.
  s.stride = -8;
  s.format = 5;
  s.flags = 1;
  s.swap = 1;
  s.bits = Bytes(8, 0xAB);
  kmhalf::BitBltCall call;
  call.source = &s;
  call.target = kmhalf::Rect{0, 0, 2, 1};
  call.sourcePoint = kmhalf::Point{0, 0};
  auto pieces = kmhalf::BitBltPacket(call).Pieces();
  // The call, the surface header and the bits travel as separate pieces. Bit 31 is on the header,
  // not on the bits that follow it.
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 88u);
  EXPECT_EQ(ddi::Le32(pieces[0].data()), 0x1u);  // the surface carries the last-piece bit
  Bytes header = {0x80, 0, 0, 0x80, 2, 0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0,
                  5,    0, 0, 0,    1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0};
  EXPECT_EQ(pieces[1], header);
  EXPECT_EQ(pieces[2], Bytes(8, 0xAB));
  auto discarded = kmhalf::StartPagePacket().Discard().Pieces();
  // Reads 0x80108000: StartPage's 0x8000, the discard bit 20 and the closing bit 31.
  EXPECT_EQ(discarded[0], (Bytes{0x00, 0x80, 0x10, 0x80}));
  Bytes query = kmhalf::FontQueryPacket(u"Ab").Pieces()[0];
  // The 4-byte word leaves 64 bytes for the name, room for 32 UTF-16 units.
  ASSERT_EQ(query.size(), 68u);
  EXPECT_EQ(Bytes(query.begin(), query.begin() + 8), (Bytes{0, 0, 0x40, 0x80, 'A', 0, 'b', 0}));
}

// The sink has a null printer handle, so the packet is not taken and Send must say so.
TEST(RoundTrip, ASpoolerThatTakesNothingIsANo) {
  kmhalf::SpoolerSink sink(nullptr);
  EXPECT_FALSE(kmhalf::StartPagePacket().Send(sink));
}

}  // namespace
