/*
 * Pins down the datagrams that carry window messages between processes, and what a receiver
 * accepts from them. The first test fixes the exact bytes and reads them back; the second damages
 * an encoded packet in one place at a time and expects Decode to refuse it. The last writes
 * packets straight to the socket of the test thread's queue, past the sending functions, and
 * checks what PeekMessageW hands out.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <string>
#include <vector>

#include <nt/kernel.h>
#include <nt/user.h>
#include <plat/root.h>
#include <plat/testing.h>

#include "packet.h"

namespace {

using plat::user::Decode;
using plat::user::Encode;
using plat::user::Packet;
using plat::user::PacketKind;

// The header is 60 bytes with no padding, so wParam starts at offset 12. Two UTF-16 characters
// bring the whole to 64 bytes.
TEST(PacketTest, LayoutIsLittleEndianWithTheTextLast) {
  Packet p;
  p.kind = PacketKind::Send;
  p.hwnd = 0x00020003;
  p.message = 0x001A;
  p.wParam = 0x0102030405060708ull;
  // A negative value shows that all eight bytes are written and that the sign survives the way
  // back.
  p.lParam = -2;
  p.time = 0x11223344;
  p.senderPid = 0x1234;
  p.senderTid = 0x5678;
  p.token = 9;
  p.result = 0x7F;
  // 1400 is 0x578, hence the bytes 78 05 in the expected data.
  p.error = 1400;
  p.hasText = true;
  p.text = u"d\u00e9";
  const std::vector<uint8_t> want = {
      0x02, 0x01, 0x02, 0x00,                          // kind, has text, 2 characters
      0x03, 0x00, 0x02, 0x00,                          // window
      0x1A, 0x00, 0x00, 0x00,                          // message
      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // wParam
      0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // lParam
      0x44, 0x33, 0x22, 0x11,                          // time
      0x34, 0x12, 0x00, 0x00,                          // sender process
      0x78, 0x56, 0x00, 0x00,                          // sender thread
      0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // token
      0x7F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // result
      0x78, 0x05, 0x00, 0x00,                          // error
      0x64, 0x00, 0xE9, 0x00,                          // "dé"
  };
  EXPECT_EQ(Encode(p), want);
  Packet back;
  ASSERT_TRUE(Decode(want.data(), want.size(), &back));
  EXPECT_EQ(back.kind, PacketKind::Send);
  EXPECT_EQ(back.hwnd, p.hwnd);
  EXPECT_EQ(back.wParam, p.wParam);
  EXPECT_EQ(back.lParam, -2);
  EXPECT_EQ(back.token, 9u);
  EXPECT_EQ(back.error, 1400u);
  EXPECT_EQ(back.text, p.text);
}

TEST(PacketTest, DamagedDatagramsAreRefused) {
  Packet p;
  p.hasText = true;
  p.text = u"devices";
  const std::vector<uint8_t> good = Encode(p);
  // One kind of damage. With cut set, offset is the new length and value is unused; otherwise the
  // byte at offset becomes value.
  struct Case {
    const char* what;
    size_t offset;  // byte changed, or the new size when `cut`
    uint8_t value;
    bool cut;
  };
  // The text has 7 characters, so the good packet is 60 + 14 = 74 bytes. A size of 59 misses the
  // header by one byte, and a count of 8 would need 76.
  const Case cases[] = {
      {"short header", 59, 0, true},
      {"text cut", good.size() - 1, 0, true},
      {"kind 0", 0, 0, false},
      {"kind 4", 0, 4, false},
      {"has-text 2", 1, 2, false},
      {"text without flag", 1, 0, false},
      {"length past the end", 2, 8, false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.cut)
      bad.resize(c.offset);
    else
      bad[c.offset] = c.value;
    Packet out;
    EXPECT_FALSE(Decode(bad.data(), bad.size(), &out)) << c.what;
  }
  std::vector<uint8_t> longer = good;
  // One spare byte at the end is refused too: the size must match the text length exactly.
  longer.push_back(0);
  Packet out;
  EXPECT_FALSE(Decode(longer.data(), longer.size(), &out));
}

TEST(PacketTest, PointerMessagesFromOtherProcessesAreDropped) {
  plat::testing::TempRoot root;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Target";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND h = CreateWindowExW(0, u"Target", u"t", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);

  // What a careless or hostile peer could write into our queue.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The receiving socket is named after the thread's id, in the user directory of the current
  // root.
  std::string path = plat::root::Path() + "/user/q-" + std::to_string(GetCurrentThreadId());
  // Strictly less, so a zero byte from the cleared structure remains after the copied path.
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.data(), path.size());
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Sends one encoded packet for the window. A failed ASSERT in here leaves only the lambda, not
  // the test.
  auto put = [&](UINT message, LPARAM l) {
    Packet p;
    p.hwnd = HandleToUlong(h);
    p.message = message;
    p.lParam = l;
    // Makes the packet claim another process as its sender, so a pointer in lParam can mean
    // nothing here.
    p.senderPid = 1;
    auto bytes = Encode(p);
    ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr),
              ssize_t(bytes.size()));
  };
  // WM_SETTEXT carries a pointer in lParam, so this packet must never reach the queue's reader.
  put(WM_SETTEXT, 0x1000);
  put(WM_WININICHANGE, 0x1000);  // no text came with it
  put(WM_USER, 0x1000);          // private messages are the receiver's business
  ::close(fd);
  MSG msg;
  // Three packets went in and two come out. The first is WM_WININICHANGE, with its address
  // replaced by 0 so that a handler has nothing to follow.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_WININICHANGE));
  EXPECT_EQ(msg.lParam, 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_USER));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
