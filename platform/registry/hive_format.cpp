// The hive's tree and its byte form.
#include <algorithm>
#include <cstring>

#include <nt/registry.h>
#include <plat/text.h>

#include "hive.h"

namespace plat::reg {

Key* Key::Child(std::u16string_view name) const {
  // The binary search needs children sorted by CompareNoCase. AddChild and Parse insert with this
  // same comparison, and all three must change together or existing keys stop being found. The
  // search yields the first name not below the wanted one, hence the equality test after it.
  auto it = std::lower_bound(
      children.begin(), children.end(), name,
      [](const std::unique_ptr<Key>& k, std::u16string_view n) { return CompareNoCase(k->name, n) < 0; });
  return (it != children.end() && CompareNoCase((*it)->name, name) == 0) ? it->get() : nullptr;
}

const Value* Key::FindValue(std::u16string_view name) const {
  // Values keep creation order, so the search is linear. The pointer returned refers into the
  // vector and may dangle once values are added or removed.
  for (auto& v : values)
    if (EqualNoCase(v.name, name)) return &v;
  return nullptr;
}

Value* Key::FindValue(std::u16string_view name) {
  // Casting const away is valid here because this overload runs only on a key that is not const.
  return const_cast<Value*>(static_cast<const Key*>(this)->FindValue(name));
}

Key* Hive::Find(uint64_t id) const {
  auto it = byId.find(id);
  return it == byId.end() ? nullptr : it->second;
}

// The caller must make sure that parent has no child of this name in any case: none is looked for
// here, and Parse refuses a file that holds two.
Key* Hive::AddChild(Key* parent, std::u16string name, sec::Security security) {
  auto key = std::make_unique<Key>();
  // Ids are handed out upwards and not reused, so the id of a removed key finds nothing instead of
  // a newer key.
  key->id = nextId++;
  key->name = std::move(name);
  key->parent = parent;
  key->security = std::move(security);
  // The pointer is taken before the move empties key. The Key itself stays at its address when the
  // vector shifts, so the pointers in byId and in its children remain valid.
  Key* raw = key.get();
  auto it = std::lower_bound(
      parent->children.begin(), parent->children.end(), raw->name,
      [](const std::unique_ptr<Key>& k, std::u16string_view n) { return CompareNoCase(k->name, n) < 0; });
  parent->children.insert(it, std::move(key));
  byId[raw->id] = raw;
  return raw;
}

void Hive::Remove(Key* key) {
  Key* parent = key->parent;
  if (!parent || !key->children.empty()) return;
  // The id must leave the index while the key still exists; the erase below destroys it, and key
  // dangles from then on.
  byId.erase(key->id);
  auto& c = parent->children;
  c.erase(std::remove_if(c.begin(), c.end(), [key](const std::unique_ptr<Key>& k) { return k.get() == key; }), c.end());
}

// ---------------------------------------------------------------------------
namespace {

constexpr char kMagic[8] = {'B', 'R', 'V', 'H', 'I', 'V', 'E', '1'};
constexpr uint32_t kNoParent = 0xFFFFFFFF;
constexpr uint8_t kHasDacl = 1;

class Writer {
 public:
  std::vector<uint8_t> out;
  void U8(uint8_t v) { out.push_back(v); }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  void Str(std::u16string_view s) {
    // The length counts UTF-16 units, not bytes: AB is written as a length of 2 and then 4 bytes.
    U32(uint32_t(s.size()));
    for (char16_t c : s) {
      out.push_back(uint8_t(c));
      out.push_back(uint8_t(c >> 8));
    }
  }
  void Bytes(const std::vector<uint8_t>& b) {
    for (uint8_t c : b) out.push_back(c);
  }
};

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t left() const { return n_ - at_; }
  // Failure sticks: after one short read all later reads fail and give zeros or empty results, so
  // Parse can read several fields and test ok() once.
  bool Need(size_t k) {
    if (!ok_ || left() < k) ok_ = false;
    return ok_;
  }
  uint8_t U8() { return Need(1) ? p_[at_++] : 0; }
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p_[at_ + i]) << (8 * i);
    at_ += 4;
    return v;
  }
  uint64_t U64() {
    uint64_t lo = U32();
    // The low half is read in its own statement because the operands of | have no fixed order of
    // evaluation.
    return lo | uint64_t(U32()) << 32;
  }
  std::u16string Str(size_t max) {
    uint32_t n = U32();
    // The limit is tested before the string is allocated, so a damaged length cannot ask for a
    // huge buffer.
    if (n > max || !Need(size_t(n) * 2)) {
      ok_ = false;
      return {};
    }
    std::u16string s(n, u'\0');
    for (uint32_t i = 0; i < n; ++i) s[i] = char16_t(p_[at_ + 2 * i] | p_[at_ + 2 * i + 1] << 8);
    at_ += size_t(n) * 2;
    return s;
  }
  sec::Sid Sid() {
    sec::Sid s;
    if (!ok_ || !sec::ReadSid(p_ + at_, left(), &s)) {
      ok_ = false;
      return {};
    }
    at_ += s.size();
    return s;
  }
  std::vector<uint8_t> Bytes(uint32_t n) {
    if (!Need(n)) return {};
    std::vector<uint8_t> b(p_ + at_, p_ + at_ + n);
    at_ += n;
    return b;
  }
  bool Magic() {
    if (!Need(8) || std::memcmp(p_, kMagic, 8) != 0) return ok_ = false;
    at_ += 8;
    return true;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  bool ok_ = true;
};

void WriteKey(Writer& w, const Key& k, uint32_t parent, uint32_t& index) {
  // Keys are numbered in the order they are written, each before its children. With children A and
  // C under the root and B under A, the order is root 0, A 1, B 2, C 3, and B stores parent 1
  // while C stores 0.
  uint32_t self = index++;
  w.U32(parent);
  w.U64(k.id);
  w.Str(k.name);
  w.Bytes(k.security.owner);
  w.U8(k.security.hasDacl ? kHasDacl : 0);
  w.U32(uint32_t(k.security.dacl.size()));
  for (auto& a : k.security.dacl) {
    w.U32(a.mask);
    w.Bytes(a.sid);
  }
  w.U32(uint32_t(k.values.size()));
  for (auto& v : k.values) {
    w.Str(v.name);
    w.U32(v.type);
    w.U32(uint32_t(v.data.size()));
    w.Bytes(v.data);
  }
  for (auto& c : k.children) WriteKey(w, *c, self, index);
}

uint32_t CountKeys(const Key& k) {
  uint32_t n = 1;
  for (auto& c : k.children) n += CountKeys(*c);
  return n;
}

}  // namespace

std::vector<uint8_t> Serialize(const Hive& hive) {
  Writer w;
  for (char c : kMagic) w.U8(uint8_t(c));
  w.U64(hive.generation);
  w.U64(hive.nextId);
  // The count precedes the keys, so the tree is walked once to count and again to write; both
  // walks must visit the same keys.
  w.U32(CountKeys(*hive.root));
  uint32_t index = 0;
  WriteKey(w, *hive.root, kNoParent, index);
  return std::move(w.out);
}

bool Parse(const uint8_t* data, size_t size, Hive* hive) {
  Reader r(data, size);
  *hive = Hive();
  if (!r.Magic()) return false;
  hive->generation = r.U64();
  hive->nextId = r.U64();
  // The smallest key takes 4 bytes for the parent index, 8 for the id, 4 for the name length, 8
  // for the owner, 1 for flags and 4 for each of the two counts, 33 in all.
  uint32_t count = r.U32();
  // Each key takes at least 33 bytes: no count can promise more keys than that.
  if (!r.ok() || count == 0 || count > r.left() / 33) return false;
  std::vector<Key*> keys;
  keys.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The reads from here on must follow the field order of WriteKey exactly.
    uint32_t parent = r.U32();
    auto key = std::make_unique<Key>();
    key->id = r.U64();
    key->name = r.Str(REG_MAX_KEY_NAME);
    key->security.owner = r.Sid();
    key->security.hasDacl = (r.U8() & kHasDacl) != 0;
    uint32_t aces = r.U32();
    // An entry takes at least 12 bytes, 4 of rights and 8 of identifier, so with 120 bytes left a
    // count above 10 is refused before the loop.
    if (!r.ok() || aces > r.left() / 12) return false;
    for (uint32_t a = 0; a < aces && r.ok(); ++a) {
      sec::Ace ace;
      ace.mask = r.U32();
      ace.sid = r.Sid();
      key->security.dacl.push_back(std::move(ace));
    }
    uint32_t values = r.U32();
    // Here the 12 bytes are the name length, type and data size of a value with neither name nor
    // data.
    if (!r.ok() || values > r.left() / 12) return false;
    for (uint32_t v = 0; v < values && r.ok(); ++v) {
      Value val;
      val.name = r.Str(REG_MAX_VALUE_NAME);
      val.type = r.U32();
      val.data = r.Bytes(r.U32());
      if (r.ok() && key->FindValue(val.name)) return false;
      key->values.push_back(std::move(val));
    }
    // An id must lie below nextId, or AddChild could later hand out one that is already in use.
    if (!r.ok() || key->id == 0 || key->id >= hive->nextId || hive->byId.count(key->id)) return false;
    Key* raw = key.get();
    if (i == 0) {
      if (parent != kNoParent || key->id != kRootId || !key->name.empty()) return false;
      hive->root = std::move(key);
    } else {
      // The parent must come earlier in the file, which keeps keys[parent] within bounds and rules
      // out cycles.
      if (parent >= i || key->name.empty() || key->name.find(u'\\') != std::u16string::npos) return false;
      Key* p = keys[parent];
      if (p->Child(key->name)) return false;
      key->parent = p;
      auto it = std::lower_bound(
          p->children.begin(), p->children.end(), key->name,
          [](const std::unique_ptr<Key>& k, std::u16string_view n) { return CompareNoCase(k->name, n) < 0; });
      p->children.insert(it, std::move(key));
    }
    hive->byId[raw->id] = raw;
    keys.push_back(raw);
  }
  // Bytes left over after the last key also make the file malformed.
  return r.ok() && r.left() == 0;
}

}  // namespace plat::reg
