// Datagram layout, little-endian:
//   0 u8 kind  1 u8 has-text  2 u16 text length (UTF-16 units)
//   4 u32 window  8 u32 message  12 u64 wParam  20 i64 lParam  28 u32 time
//   32 u32 sender pid  36 u32 sender thread  40 u64 token  48 i64 result
//   56 u32 error  60 text
#include "packet.h"

namespace plat::user {
namespace {

constexpr size_t kHeader = 60;

void Put(std::vector<uint8_t>& out, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

uint64_t Take(const uint8_t* in, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(in[at + i]) << (8 * i);
  return v;
}

}  // namespace

bool CarriesPointer(uint32_t m) {
  switch (m) {
    case 0x0001:  // WM_CREATE
    case 0x000C:  // WM_SETTEXT
    case 0x000D:  // WM_GETTEXT
    case 0x001B:  // WM_DEVMODECHANGE
    case 0x0024:  // WM_GETMINMAXINFO
    case 0x002B:  // WM_DRAWITEM
    case 0x002C:  // WM_MEASUREITEM
    case 0x002D:  // WM_DELETEITEM
    case 0x0039:  // WM_COMPAREITEM
    case 0x0046:  // WM_WINDOWPOSCHANGING
    case 0x0047:  // WM_WINDOWPOSCHANGED
    case 0x004A:  // WM_COPYDATA
    case 0x004E:  // WM_NOTIFY
    case 0x0053:  // WM_HELP
    case 0x007C:  // WM_STYLECHANGING
    case 0x007D:  // WM_STYLECHANGED
    case 0x0081:  // WM_NCCREATE
    case 0x0083:  // WM_NCCALCSIZE
    case 0x0110:  // WM_INITDIALOG (its parameter is the creator's)
    case 0x0143:  // CB_ADDSTRING
    case 0x0148:  // CB_GETLBTEXT
    case 0x014A:  // CB_INSERTSTRING
    case 0x014C:  // CB_FINDSTRING
    case 0x014D:  // CB_SELECTSTRING
    case 0x0158:  // CB_FINDSTRINGEXACT
    case 0x0180:  // LB_ADDSTRING
    case 0x0181:  // LB_INSERTSTRING
    case 0x0189:  // LB_GETTEXT
    case 0x018C:  // LB_SELECTSTRING
    case 0x018F:  // LB_FINDSTRING
    case 0x01A2:  // LB_FINDSTRINGEXACT
      return true;
  }
  return false;
}

std::vector<uint8_t> Encode(const Packet& p) {
  const size_t chars = p.hasText ? std::min(p.text.size(), kMaxPacketText) : 0;
  std::vector<uint8_t> out(kHeader + 2 * chars);
  Put(out, 0, uint8_t(p.kind), 1);
  Put(out, 1, p.hasText ? 1 : 0, 1);
  Put(out, 2, chars, 2);
  Put(out, 4, p.hwnd, 4);
  Put(out, 8, p.message, 4);
  Put(out, 12, p.wParam, 8);
  Put(out, 20, uint64_t(p.lParam), 8);
  Put(out, 28, p.time, 4);
  Put(out, 32, p.senderPid, 4);
  Put(out, 36, p.senderTid, 4);
  Put(out, 40, p.token, 8);
  Put(out, 48, uint64_t(p.result), 8);
  Put(out, 56, p.error, 4);
  for (size_t i = 0; i < chars; ++i) Put(out, kHeader + 2 * i, p.text[i], 2);
  return out;
}

bool Decode(const uint8_t* in, size_t size, Packet* p) {
  if (size < kHeader) return false;
  const uint8_t kind = in[0];
  if (kind < uint8_t(PacketKind::Post) || kind > uint8_t(PacketKind::Reply) || in[1] > 1) return false;
  const size_t chars = size_t(Take(in, 2, 2));
  if (chars > kMaxPacketText || size != kHeader + 2 * chars || (chars && !in[1])) return false;
  p->kind = PacketKind(kind);
  p->hasText = in[1] != 0;
  p->hwnd = uint32_t(Take(in, 4, 4));
  p->message = uint32_t(Take(in, 8, 4));
  p->wParam = Take(in, 12, 8);
  p->lParam = int64_t(Take(in, 20, 8));
  p->time = uint32_t(Take(in, 28, 4));
  p->senderPid = uint32_t(Take(in, 32, 4));
  p->senderTid = uint32_t(Take(in, 36, 4));
  p->token = Take(in, 40, 8);
  p->result = int64_t(Take(in, 48, 8));
  p->error = uint32_t(Take(in, 56, 4));
  p->text.clear();
  for (size_t i = 0; i < chars; ++i) p->text.push_back(char16_t(Take(in, kHeader + 2 * i, 2)));
  return true;
}

}  // namespace plat::user
