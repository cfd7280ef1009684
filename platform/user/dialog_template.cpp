// The classic dialog template, read little-endian with every offset checked.
#include "dialog_template.h"

namespace plat::user {
namespace {

constexpr uint32_t kSetFont = 0x40;
constexpr uint16_t kOrdinalMark = 0xFFFF;
constexpr uint16_t kExtendedSignature = 0xFFFF;

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool U16(uint16_t* v) {
    if (at_ + 2 > n_) return false;
    *v = uint16_t(p_[at_] | p_[at_ + 1] << 8);
    at_ += 2;
    return true;
  }
  bool U32(uint32_t* v) {
    uint16_t lo, hi;
    if (!U16(&lo) || !U16(&hi)) return false;
    *v = uint32_t(lo) | uint32_t(hi) << 16;
    return true;
  }
  bool S16(int16_t* v) {
    uint16_t u;
    if (!U16(&u)) return false;
    *v = int16_t(u);
    return true;
  }
  bool String(std::u16string* s) {
    s->clear();
    for (uint16_t c; U16(&c);) {
      if (c == 0) return true;
      s->push_back(char16_t(c));
    }
    return false;
  }
  bool Name(TemplateName* name) {
    uint16_t first;
    if (!U16(&first)) return false;
    *name = TemplateName{};
    if (first == 0) return true;
    if (first == kOrdinalMark) {
      name->ordinal = true;
      return U16(&name->id);
    }
    name->text.push_back(char16_t(first));
    std::u16string rest;
    if (!String(&rest)) return false;
    name->text += rest;
    return true;
  }
  bool Align4() {
    at_ = (at_ + 3) & ~size_t(3);
    return at_ <= n_;
  }
  bool Bytes(size_t count, std::vector<uint8_t>* out) {
    if (count > n_ - at_) return false;
    out->assign(p_ + at_, p_ + at_ + count);
    at_ += count;
    return true;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

}  // namespace

bool ParseDialogTemplate(const uint8_t* bytes, size_t size, DialogTemplate* out) {
  if (!bytes) return false;
  Reader r(bytes, size);
  DialogTemplate t;
  uint16_t count = 0;
  if (!r.U32(&t.style)) return false;
  if ((t.style & 0xFFFF) == 1u && (t.style >> 16) == kExtendedSignature) return false;
  if (!r.U32(&t.exStyle) || !r.U16(&count) || !r.S16(&t.x) || !r.S16(&t.y) || !r.S16(&t.cx) || !r.S16(&t.cy))
    return false;
  if (!r.Name(&t.menu) || !r.Name(&t.className) || !r.String(&t.caption)) return false;
  if (t.style & kSetFont) {
    if (!r.U16(&t.pointSize) || !r.String(&t.face)) return false;
  }
  for (uint16_t i = 0; i < count; ++i) {
    TemplateItem item;
    uint16_t extra = 0;
    if (!r.Align4() || !r.U32(&item.style) || !r.U32(&item.exStyle) || !r.S16(&item.x) || !r.S16(&item.y) ||
        !r.S16(&item.cx) || !r.S16(&item.cy) || !r.U16(&item.id) || !r.Name(&item.className) ||
        !r.Name(&item.text) || !r.U16(&extra))
      return false;
    // Creation data: a byte count, then the bytes.
    if (extra && !r.Bytes(extra, &item.data)) return false;
    t.items.push_back(std::move(item));
  }
  *out = std::move(t);
  return true;
}

}  // namespace plat::user
