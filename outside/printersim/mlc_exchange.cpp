// The printer's MLC half.
#include <printersim/mlc.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <printersim/pml.h>
#include <printersim/settings.h>

namespace printersim {
namespace {

// Every packet starts with six bytes: host socket, printer socket, a two-byte big-endian length, a
// credit count and one further byte. The length counts these six too, so no valid packet declares
// less than 6.
constexpr size_t kHeader = 6;
constexpr uint8_t kPeriRevision = 3;

// Two lower-case digits a byte, so 0x1B becomes "1b". Empty input becomes "-" because the state
// file is read back word by word, and an empty word would vanish and shift the fields after it.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// Reads only what Hex writes: lower-case digits in pairs. A last digit without its partner is
// dropped.
std::string Unhex(const std::string& text) {
  std::string out;
  auto value = [](char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; };
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += char((value(text[i]) << 4) | value(text[i + 1]));
  return out;
}

// The caller must have checked that at + 1 is inside s. The casts to uint8_t keep bytes of 0x80
// and up from being sign-extended into the result.
uint16_t Big16(const std::string& s, size_t at) { return uint16_t((uint8_t(s[at]) << 8) | uint8_t(s[at + 1])); }

// Builds the header in front of the payload: three payload bytes give length 9, sent as 00 09. The
// length has 16 bits, so a payload must stay within 65529 bytes.
std::string Packet(uint8_t host, uint8_t peri, const std::string& payload, uint8_t credit = 0) {
  const size_t length = kHeader + payload.size();
  std::string p = {char(host), char(peri), char(length >> 8), char(length & 0xFF), char(credit), 0};
  return p + payload;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += char(v);
  return s;
}

// Runs the printer's side for one call. It changes the caller's MlcState in place and queues its
// packets in the store, so the caller loads the state before, saves it after and holds the store's
// lock throughout.
class Peer {
 public:
  Peer(const Store& store, MlcState& state, const Settings& settings, PmlStateCache* pml = nullptr)
      : store_(store), s_(state), settings_(settings), pml_(pml) {}

  // Writes need not match packets: bytes gather in pending, which is saved with the state, until
  // the declared length is there. With 4 bytes of a 9-byte packet nothing happens; the next 5
  // complete it. Under "stall" the bytes are not even gathered.
  void Take(const uint8_t* data, size_t size) {
    if (HasMlcFault(settings_, "stall")) return;
    s_.pending.append(reinterpret_cast<const char*>(data), size);
    while (s_.pending.size() >= kHeader) {
      const uint16_t length = Big16(s_.pending, 2);
      // A length below the header's gives no place where the next packet could start, so all
      // pending bytes go after the error is sent.
      if (length < kHeader) {
        Send(Packet(0, 0, Bytes({0x7F, 0})));
        s_.pending.clear();
        return;
      }
      if (s_.pending.size() < length) return;
      const std::string packet = s_.pending.substr(0, length);
      s_.pending.erase(0, length);
      Handle(packet);
    }
  }

  // Looks for the printer's socket alone and takes the first channel open on it. True means
  // queued: without credit the message waits in the outbox.
  bool Queue(uint8_t peri, const std::string& message) {
    for (MlcChannel& c : s_.channels)
      if (c.peri == peri) {
        c.outbox.push_back(message);
        Flush(c);
        return true;
      }
    return false;
  }

 private:
  void Send(const std::string& bytes) {
    // "cutreply" hits only packets for host socket 0. The four bytes kept still hold the full
    // declared length, so the host is left waiting for the rest.
    if (bytes.size() > 4 && uint8_t(bytes[0]) == 0 && HasMlcFault(settings_, "cutreply")) {
      store_.QueueToHost(bytes.substr(0, 4));
      return;
    }
    store_.QueueToHost(bytes);
  }
  void Reply(std::initializer_list<int> payload) { Send(Packet(0, 0, Bytes(payload))); }

  // The pointer leads into the channels vector, so it must not be used after a channel is added or
  // removed.
  MlcChannel* Channel(uint8_t host, uint8_t peri) {
    for (MlcChannel& c : s_.channels)
      if (c.host == host && c.peri == peri) return &c;
    return nullptr;
  }
  const MlcSocket* Socket(uint8_t peri) const {
    for (const MlcSocket& k : s_.sockets)
      if (k.peri == peri) return &k;
    return nullptr;
  }

  // Socket pair 0/0 carries commands and costs no credit. On an open channel a packet first spends
  // one of the host's credits, then its header's credit byte adds to what the printer may send, so
  // the answer can go out on that credit at once.
  void Handle(const std::string& packet) {
    const uint8_t host = uint8_t(packet[0]), peri = uint8_t(packet[1]);
    const std::string payload = packet.substr(kHeader);
    if (host == 0 && peri == 0) return Command(payload);
    MlcChannel* c = Channel(host, peri);
    if (!c) return Reply({0x7F, 7});
    if (c->fromHostCredit == 0) return Reply({0x7F, 1});
    --c->fromHostCredit;
    c->toHostCredit += uint8_t(packet[4]);
    // The sink only records. The message socket answers PML requests and echoes other text, and
    // the remaining socket echoes all. An empty payload just delivers credit and queues nothing,
    // as does a PML request whose answer is empty.
    if (peri == kStreamSinkSocket) {
      std::ofstream(store_.folder() + "/socket-2.bin", std::ios::binary | std::ios::app) << payload;
    } else if (peri == kMessageEchoSocket && IsPmlRequest(payload)) {
      std::string answer = PmlAnswer(store_, payload, pml_);
      if (!answer.empty()) c->outbox.push_back(std::move(answer));
    } else if (!payload.empty()) {
      c->outbox.push_back(payload);
    }
    // The host's last credit is spent, so the printer grants more unasked. This goes out before
    // Flush, ahead of any data on the channel.
    if (c->fromHostCredit == 0) {
      c->fromHostCredit += kPrinterGrant;
      Reply({0x03, host, peri, kPrinterGrant >> 8, kPrinterGrant & 0xFF});
    }
    Flush(*c);
  }

  // The first payload byte is the command, and a reply carries it with the top bit set: 0x01 is
  // answered by 0x81. Commands shorter than their fields get the 0x7F error before a field is
  // read.
  void Command(const std::string& p) {
    if (p.empty()) return Reply({0x7F, 0});
    const uint8_t command = uint8_t(p[0]);
    auto need = [&](size_t n) { return p.size() >= n; };
    switch (command) {
      // Starting over drops the channels and socket sizes of an earlier session, unsent answers
      // included. "wronglength" appends one byte, making the packet 10 long instead of 9.
      case 0x00:
        s_.initialised = true;
        s_.channels.clear();
        s_.sockets.clear();
        if (HasMlcFault(settings_, "wronglength"))
          Reply({0x80, 0, kPeriRevision, 0});
        else
          Reply({0x80, 0, kPeriRevision});
        if (HasMlcFault(settings_, "unsolicited")) Reply({0x83, 0});
        return;
      case 0x07: {
        if (!need(7)) return Reply({0x7F, 0});
        MlcSocket k{uint8_t(p[1]), Big16(p, 2), Big16(p, 4), uint8_t(p[6])};
        // The old entry for this socket must go first, since Socket returns the first match and
        // would keep using the old sizes.
        s_.sockets.erase(std::remove_if(s_.sockets.begin(), s_.sockets.end(),
                                        [&](const MlcSocket& o) { return o.peri == k.peri; }),
                         s_.sockets.end());
        s_.sockets.push_back(k);
        return Reply({0x87, 0, k.hostToPeri >> 8, k.hostToPeri & 0xFF, k.periToHost >> 8, k.periToHost & 0xFF,
                      k.level});
      }
      case 0x01: {
        if (!need(5)) return Reply({0x7F, 0});
        if (!s_.initialised) return Reply({0x7F, 4});
        const uint8_t host = uint8_t(p[1]), peri = uint8_t(p[2]);
        const bool known = peri == kMessageEchoSocket || peri == kStreamSinkSocket || peri == kStreamLoopbackSocket;
        // Refusing a pair that is already open keeps each pair unique, which Channel relies on. A
        // refusal grants zero credit.
        if (!known || HasMlcFault(settings_, "refuseopen") || Channel(host, peri)) return Reply({0x81, 1, 0, 0});
        MlcChannel c;
        c.host = host;
        c.peri = peri;
        c.toHostCredit = Big16(p, 3);
        c.fromHostCredit = kPrinterGrant;
        s_.channels.push_back(c);
        return Reply({0x81, 0, kPrinterGrant >> 8, kPrinterGrant & 0xFF});
      }
      case 0x02: {
        if (!need(3)) return Reply({0x7F, 0});
        const uint8_t host = uint8_t(p[1]), peri = uint8_t(p[2]);
        const size_t before = s_.channels.size();
        // Whatever still waits in the channel's outbox is lost with it; the socket's sizes stay
        // for a later open.
        s_.channels.erase(std::remove_if(s_.channels.begin(), s_.channels.end(),
                                         [&](const MlcChannel& c) { return c.host == host && c.peri == peri; }),
                          s_.channels.end());
        return Reply({0x82, before == s_.channels.size() ? 1 : 0});
      }
      case 0x03: {
        if (!need(5)) return Reply({0x7F, 0});
        MlcChannel* c = Channel(uint8_t(p[1]), uint8_t(p[2]));
        if (!c) return Reply({0x83, 3});
        c->toHostCredit += Big16(p, 3);
        // The reply precedes Flush so that the host sees its grant confirmed before the data which
        // that grant releases.
        Reply({0x83, 0});
        return Flush(*c);
      }
      case 0x04: {
        if (!need(5)) return Reply({0x7F, 0});
        MlcChannel* c = Channel(uint8_t(p[1]), uint8_t(p[2]));
        if (!c) return Reply({0x84, 3, 0, 0});
        // Adds to the credit still unspent, and the reply names only the amount added.
        c->fromHostCredit += kPrinterGrant;
        return Reply({0x84, 0, kPrinterGrant >> 8, kPrinterGrant & 0xFF});
      }
      case 0x08:
        s_.initialised = false;
        s_.channels.clear();
        s_.sockets.clear();
        if (!HasMlcFault(settings_, "noexitreply")) Reply({0x88, 0});
        return;
      // An error from the host ends the session as an exit does, but gets no reply.
      case 0x7F:
        s_.initialised = false;
        s_.channels.clear();
        s_.sockets.clear();
        return;
      default:
        if (command & 0x80) return;  // the host's replies to the printer's commands
        return Reply({command | 0x80, 0xFF});
    }
  }

  // Sends queued chunks while credit lasts. With periToHost 512, room is 506, so a chunk of 1200
  // bytes goes as 506, 506 and 188 for three credits. If credit runs out, the unsent rest stays at
  // the front. A socket never configured has room 0 and sends nothing.
  void Flush(MlcChannel& c) {
    const MlcSocket* k = Socket(c.peri);
    const size_t room = k && k->periToHost > kHeader ? k->periToHost - kHeader : 0;
    const bool overcredit = HasMlcFault(settings_, "overcredit");
    const size_t cut = HasMlcFault(settings_, "oversized") ? room + 1 : room;
    while (!c.outbox.empty() && room && (c.toHostCredit || overcredit)) {
      std::string& chunk = c.outbox.front();
      const size_t n = std::min(chunk.size(), cut);
      // A message goes back whole, as one packet with one credit for its answer.
      const bool message = c.peri == kMessageEchoSocket;
      Send(Packet(c.host, c.peri, chunk.substr(0, message ? chunk.size() : n), message ? 1 : 0));
      // Under "overcredit" the loop also runs with no credit left, and the count must not drop
      // below zero.
      if (c.toHostCredit) --c.toHostCredit;
      if (message || n == chunk.size())
        c.outbox.erase(c.outbox.begin());
      else
        chunk.erase(0, n);
    }
  }

  const Store& store_;
  MlcState& s_;
  const Settings& settings_;
  PmlStateCache* pml_;
};

class MlcExchange : public Exchange {
 public:
  // The bytes are recorded even when the MLC half is inactive. Peer works on a copy of the cached
  // state, which reaches the file and the cache only through the Save at the end.
  void FromHost(const Store& store, const uint8_t* data, size_t size) override {
    store.AppendReceived(data, size);
    MlcState state = mlc_.Load(store);
    if (!state.active) return;
    const Settings settings = store.LoadSettings();
    Peer(store, state, settings, &pml_).Take(data, size);
    mlc_.Save(store, std::move(state));
  }
  std::string ToHost(const Store& store, size_t max) override { return store.TakeToHost(max); }

 private:
  MlcStateCache mlc_;
  PmlStateCache pml_;
};

}  // namespace

// A channel's waiting chunks follow its credits on the same line, oldest first: host 5, socket 1,
// credits 2 and 3 and one chunk "A" give "channel 5 1 2 3 41".
std::string FormatMlcState(const MlcState& s) {
  std::ostringstream out;
  out << "active " << s.active << "\ninit " << s.initialised << "\npending " << Hex(s.pending) << "\n";
  for (const MlcSocket& k : s.sockets)
    out << "socket " << int(k.peri) << " " << k.hostToPeri << " " << k.periToHost << " " << int(k.level) << "\n";
  for (const MlcChannel& c : s.channels) {
    out << "channel " << int(c.host) << " " << int(c.peri) << " " << c.toHostCredit << " " << c.fromHostCredit;
    for (const std::string& o : c.outbox) out << " " << Hex(o);
    out << "\n";
  }
  return out.str();
}

// Empty text gives a default state. Unknown kinds are skipped, and a socket or channel line short
// of a number is dropped whole.
MlcState ParseMlcState(const std::string& text) {
  MlcState s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "active") {
      words >> s.active;
    } else if (kind == "init") {
      words >> s.initialised;
    } else if (kind == "pending") {
      std::string hex;
      words >> hex;
      s.pending = hex == "-" ? std::string() : Unhex(hex);
    } else if (kind == "socket") {
      // Read as int, since >> into a uint8_t would take a single character instead of the number.
      int peri = 0, level = 0;
      MlcSocket k;
      if (words >> peri >> k.hostToPeri >> k.periToHost >> level) {
        k.peri = uint8_t(peri);
        k.level = uint8_t(level);
        s.sockets.push_back(k);
      }
    } else if (kind == "channel") {
      int host = 0, peri = 0;
      MlcChannel c;
      if (!(words >> host >> peri >> c.toHostCredit >> c.fromHostCredit)) continue;
      c.host = uint8_t(host);
      c.peri = uint8_t(peri);
      for (std::string hex; words >> hex;) c.outbox.push_back(hex == "-" ? std::string() : Unhex(hex));
      s.channels.push_back(c);
    }
  }
  return s;
}

MlcState LoadMlcState(const Store& store) {
  std::string text;
  store.LoadState("mlc.state", &text);
  return ParseMlcState(text);
}

bool SaveMlcState(const Store& store, const MlcState& s) { return store.SaveState("mlc.state", FormatMlcState(s)); }

// state_ is always the parse of text_, so equal text needs no new parse, and a save by another
// process shows up as different text.
MlcState MlcStateCache::Load(const Store& store) {
  std::string text;
  store.LoadState("mlc.state", &text);  // no file reads as an empty text
  if (text != text_) {
    state_ = ParseMlcState(text);
    text_ = std::move(text);
  }
  return state_;
}

bool MlcStateCache::Save(const Store& store, MlcState s) {
  std::string text = FormatMlcState(s);
  if (!store.SaveState("mlc.state", text)) {
    text_.clear();  // the empty text's state, so the next load reads the file
    state_ = MlcState{};
    return false;
  }
  text_ = std::move(text);
  state_ = std::move(s);
  return true;
}

// Goes past MlcStateCache, which notices the new text at its next load. Without an active link or
// an open channel it returns false and saves nothing.
bool QueueMlcMessage(const Store& store, uint8_t peri, const std::string& message) {
  MlcState state = LoadMlcState(store);
  if (!state.active) return false;
  const Settings settings = store.LoadSettings();
  if (!Peer(store, state, settings).Queue(peri, message)) return false;
  return SaveMlcState(store, state);
}

std::unique_ptr<Exchange> MakeMlcExchange() { return std::make_unique<MlcExchange>(); }

}  // namespace printersim
