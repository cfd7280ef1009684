// The printer's PML half: the object store and the answers to requests.
#include <printersim/pml.h>

#include <charconv>
#include <sstream>

#include <printersim/mlc.h>

namespace printersim {
namespace {

constexpr uint8_t kGet = 0x00, kSet = 0x04, kEnable = 0x05, kDisable = 0x06, kTrap = 0x07, kTrapReply = 0x87;
constexpr uint8_t kMalformed = 0x89;
constexpr const char* kDeviceStatus = "1.4.1.2.1";
constexpr const char* kPenState = "1.4.1.5.2.3";

// Empty input becomes "-", so that an object without a value still fills its place in the state
// line.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

std::string Unhex(std::string_view text) {
  std::string out;
  auto value = [](char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; };
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += char((value(text[i]) << 4) | value(text[i + 1]));
  return out;
}

// The first byte holds the type in its upper six bits and the top two bits of the length: type 4
// with 300 bytes starts 11 2C. The ten-bit length limits data to 1023 bytes.
std::string Item(uint8_t type, std::string_view data) {
  std::string item = {char((type << 2) | ((data.size() >> 8) & 3)), char(data.size() & 0xFF)};
  return item.append(data);
}

// An unsigned number in wire form.
std::string Wire(uint32_t v) {
  // Leading zero bytes are left out, later ones kept: 0x1000 becomes 10 00, and zero becomes an
  // empty string.
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (!out.empty() || ((v >> shift) & 0xFF)) out += char((v >> shift) & 0xFF);
  return out;
}

// Inverse of Wire: empty reads as 0, and of a longer value only the last four bytes count.
uint32_t Number(std::string_view wire) {
  uint32_t v = 0;
  for (unsigned char c : wire.substr(wire.size() > 4 ? wire.size() - 4 : 0)) v = (v << 8) | c;
  return v;
}

// Any status but 0, or no object, puts an empty item of type 4 where the value would be.
std::string Answer(uint8_t command, uint8_t status, std::string_view id, const PmlObject* o) {
  std::string out = {char(command | 0x80), char(status)};
  out += Item(0, id);
  out += o && status == 0 ? Item(o->type, o->value) : Item(4, "");
  return out;
}

// The identifier item after the command byte; false when malformed.
bool TakeItem(std::string_view bytes, size_t* at, uint8_t* type, std::string_view* data) {
  // *at must not exceed the size, or the unsigned difference wraps. On success *at moves past the
  // item, ready for the next one, and *data points into the message itself.
  if (bytes.size() - *at < 2) return false;
  *type = uint8_t(uint8_t(bytes[*at]) >> 2);
  const size_t n = ((uint8_t(bytes[*at]) & 3u) << 8) | uint8_t(bytes[*at + 1]);
  if (bytes.size() - *at - 2 < n) return false;
  *data = bytes.substr(*at + 2, n);
  *at += 2 + n;
  return true;
}

}  // namespace

// The pointer leads into objects and dies when that vector is moved or changed.
PmlObject* PmlState::Find(std::string_view id) {
  for (PmlObject& o : objects)
    if (o.id == id) return &o;
  return nullptr;
}

// Each part becomes one byte: "1.4.1.2.1" gives 01 04 01 02 01. Accepts 1 to 32 parts of 0 to 255;
// an empty part or a trailing dot fails. After a failure *id may hold the parts read so far.
bool ParseDottedId(std::string_view dotted, std::string* id) {
  id->clear();
  while (!dotted.empty()) {
    const size_t dot = dotted.find('.');
    const std::string_view part = dotted.substr(0, dot);
    unsigned v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec != std::errc() || end != part.data() + part.size() || part.empty() || v > 255) return false;
    *id += char(v);
    if (dot == std::string_view::npos) break;
    dotted.remove_prefix(dot + 1);
    if (dotted.empty()) return false;
  }
  return !id->empty() && id->size() <= 32;
}

// A row without text leaves the value empty, which Number reads as 0.
PmlState DefaultPmlState() {
  struct Row {
    const char* id;
    uint8_t type;
    const char* text;
  } rows[] = {
      {"1.1.2.4", 8, nullptr},       {"1.1.2.6", 1, nullptr},        {"1.1.2.11", 1, nullptr},
      {"1.1.2.21", 2, nullptr},      {"1.1.3.2", 4, "INKJET"},       {"1.1.3.6", 4, "SN0000000001"},
      {"1.1.6.1.2", 2, nullptr},     {"1.1.11.1.2", 2, nullptr},     {"1.3.3.2.4", 2, nullptr},
      {"1.4.1.2.1", 8, nullptr},     {"1.4.1.2.5", 2, nullptr},      {"1.4.1.2.8", 8, nullptr},
      {"1.4.1.2.14", 2, nullptr},    {"1.4.1.2.15", 2, nullptr},     {"1.4.1.2.17", 2, nullptr},
      {"1.4.1.2.19", 2, nullptr},    {"1.4.1.2.20", 1, nullptr},     {"1.4.1.4.3.1.5", 2, nullptr},
      {"1.4.1.4.3.1.6", 2, nullptr}, {"1.4.1.5.1.1", 1, nullptr},    {"1.4.1.5.1.4", 8, nullptr},
      {"1.4.1.5.2.3", 8, nullptr},   {"1.4.1.5.2.4", 8, nullptr},    {"1.4.1.5.2.6", 8, nullptr},
      {"1.4.1.5.2.10", 8, nullptr},  {"1.4.1.5.2.11", 8, nullptr},   {"1.4.1.5.3.1.1", 4, "BLACK"},
      {"1.4.1.5.3.1.7", 2, nullptr}, {"1.4.1.5.3.2.1", 4, "COLOUR"}, {"1.4.1.5.3.2.5", 2, nullptr},
      {"1.4.1.5.3.2.6", 2, nullptr}, {"1.4.1.2.4", 8, nullptr},      {"1.4.1.5.3.1.3", 8, nullptr},
      {"1.4.1.5.3.2.3", 8, nullptr},
  };
  PmlState s;
  for (const Row& r : rows) {
    PmlObject o;
    ParseDottedId(r.id, &o.id);
    o.type = r.type;
    if (r.text) o.value = r.text;
    s.objects.push_back(o);
  }
  return s;
}

std::string FormatPmlState(const PmlState& s) {
  std::ostringstream out;
  for (const PmlObject& o : s.objects)
    out << "object " << Hex(o.id) << " " << int(o.type) << " " << Hex(o.value) << " " << o.trap << " "
        << int(o.status) << "\n";
  return out.str();
}

PmlState ParsePmlState(const std::string& text) {
  PmlState s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind, id, value;
    int type = 0, status = 0;
    bool trap = false;
    // A line lacking any of its six words is skipped, which is why empty strings are written as
    // "-".
    if (!(words >> kind >> id >> type >> value >> trap >> status) || kind != "object") continue;
    PmlObject o;
    o.id = id == "-" ? std::string() : Unhex(id);
    o.type = uint8_t(type);
    o.value = value == "-" ? std::string() : Unhex(value);
    o.trap = trap;
    o.status = uint8_t(status);
    s.objects.push_back(o);
  }
  return s;
}

// With no file it returns the defaults without writing them, unlike PmlStateCache::Load.
PmlState LoadPmlState(const Store& store) {
  std::string text;
  if (!store.LoadState("pml.state", &text)) return DefaultPmlState();
  return ParsePmlState(text);
}

bool SavePmlState(const Store& store, const PmlState& s) { return store.SaveState("pml.state", FormatPmlState(s)); }

PmlState PmlStateCache::Load(const Store& store) {
  std::string text;
  if (!store.LoadState("pml.state", &text)) {
    // Written at the first look, as an absent file would cost a path
    // look-up at every request.
    PmlState fresh = DefaultPmlState();
    if (!Save(store, fresh)) valid_ = false;
    return fresh;
  }
  // valid_ tells a cache that has read nothing from one that read an empty text, which stands for
  // a state with no objects.
  if (!valid_ || text != text_) {
    state_ = ParsePmlState(text);
    text_ = std::move(text);
    valid_ = true;
  }
  return state_;
}

// Text and state are replaced together, and only after the write succeeded. A failure marks the
// cache invalid, so the next load parses the file's text again.
bool PmlStateCache::Save(const Store& store, PmlState s) {
  std::string text = FormatPmlState(s);
  if (!store.SaveState("pml.state", text)) {
    valid_ = false;
    return false;
  }
  text_ = std::move(text);
  state_ = std::move(s);
  valid_ = true;
  return true;
}

// PmlAnswer reads the first byte and indexes a table by it, so callers must check here first.
bool IsPmlRequest(std::string_view message) {
  if (message.empty()) return false;
  const uint8_t c = uint8_t(message[0]);
  return c == kGet || c == kSet || c == kEnable || c == kDisable || c == kTrapReply;
}

std::string PmlTrap(const PmlObject& o) { return std::string(1, char(kTrap)) + Item(0, o.id) + Item(o.type, o.value); }

// An empty result means nothing is to be sent, as for a trap reply. Otherwise the request is a
// command byte and an identifier item of type 0, with a value item after it for a set. Without a
// cache the state is loaded and saved directly.
std::string PmlAnswer(const Store& store, std::string_view request, PmlStateCache* cache) {
  const uint8_t command = uint8_t(request[0]);
  if (command == kTrapReply) {
    store.AppendEvent("pml trapreply");
    return {};
  }
  size_t at = 1;
  uint8_t type = 0;
  std::string_view id;
  if (!TakeItem(request, &at, &type, &id) || type != 0 || id.empty()) return Answer(command, kMalformed, "", nullptr);
  static const char* names[] = {"get", "", "", "", "set", "enable", "disable"};
  // Logged before the look-up, so requests for unknown objects are recorded too.
  store.AppendEvent(std::string("pml ") + names[command] + " " + Hex(id));
  PmlState s = cache ? cache->Load(store) : LoadPmlState(store);
  PmlObject* o = s.Find(id);
  if (!o) return Answer(command, kPmlUnknownObject, id, nullptr);
  // A status set by script answers every command on the object, and a set or trap switch then
  // changes nothing.
  if (o->status) return Answer(command, o->status, id, nullptr);
  if (command == kSet) {
    std::string_view value;
    // The value item must end exactly at the end of the request; leftover bytes make it malformed.
    if (!TakeItem(request, &at, &type, &value) || at != request.size()) return Answer(command, kMalformed, id, nullptr);
    // The host's type replaces the stored one along with the value.
    o->type = type;
    o->value = std::string(value);
  } else if (command == kEnable) {
    o->trap = true;
  } else if (command == kDisable) {
    o->trap = false;
  }
  // Built before saving, because o points into s and the cached save moves s away.
  std::string answer = Answer(command, 0, id, o);
  if (command != kGet) cache ? cache->Save(store, std::move(s)) : SavePmlState(store, s);
  return answer;
}

// Changes one object from a key and a text value. A key is "status." with a dotted identifier, a
// named device condition, "pens", or a dotted identifier alone. On a false return *error says why.
bool ApplyPmlScript(const Store& store, std::string_view key, std::string_view value, std::string* error) {
  PmlState s = LoadPmlState(store);
  auto number = [&](uint32_t* v, int base) {
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), *v, base);
    if (ec == std::errc() && end == value.data() + value.size() && !value.empty()) return true;
    *error = "not a number: " + std::string(value);
    return false;
  };
  auto find = [&](std::string_view dotted) -> PmlObject* {
    std::string id;
    PmlObject* o = ParseDottedId(dotted, &id) ? s.Find(id) : nullptr;
    if (!o) *error = "no such object: " + std::string(dotted);
    return o;
  };
  PmlObject* o = nullptr;
  uint32_t v = 0;
  bool changed = false;
  if (key.starts_with("status.")) {
    if (!(o = find(key.substr(7))) || !number(&v, 16)) return false;
    // Zero clears a forced status; others need the top bit set.
    if (v != 0 && (v < 0x80 || v > 0xFF)) {
      *error = "an error status is 80 to ff";
      return false;
    }
    o->status = uint8_t(v);
  } else if (key == "paperout" || key == "door" || key == "busy") {
    const uint32_t bit = key == "paperout" ? 0x1 : key == "door" ? 0x1000 : 0x4000;
    if (!(o = find(kDeviceStatus)) || !number(&v, 10)) return false;
    if (v > 1) {
      *error = "0 or 1";
      return false;
    }
    // Only the named bit changes: paperout 1 on an empty value gives 01, door 1 then gives 10 01,
    // and paperout 0 leaves 10 00.
    const uint32_t now = v ? (Number(o->value) | bit) : (Number(o->value) & ~bit);
    changed = Wire(now) != o->value;
    o->value = Wire(now);
  } else {
    if (!(o = find(key == "pens" ? kPenState : key))) return false;
    std::string wire;
    // These two types keep the text as given; others take a decimal number, so 300 is stored as 01
    // 2C.
    if (o->type == 4 || o->type == 5) {
      wire = std::string(value);
    } else {
      if (!number(&v, 10)) return false;
      wire = Wire(v);
    }
    changed = wire != o->value;
    o->value = wire;
  }
  if (!SavePmlState(store, s)) {
    *error = "the store cannot be written";
    return false;
  }
  // Queued after the save, so a host that reacts to the trap reads the new value. A forced status
  // alone sends none, and the call succeeds even if no channel is open to carry the trap.
  if (changed && o->trap) QueueMlcMessage(store, 1, PmlTrap(*o));
  return true;
}

}  // namespace printersim
