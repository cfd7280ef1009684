// The port devices "\\.\LPTn", "\\.\QZMn" and "\\.\NONSPOOLED_<port>".
//
// One open device per port on the machine: the first open finds no holder
// and starts it (modes from the printer's defaults, time-outs zero); later
// opens join it when the sharing modes allow, and handles of other processes
// join it through DuplicateHandle. Modes, time-outs and the serial state
// belong to the open device, so every handle sees the same ones. Each
// process talks to the printer through its own peer.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include <nt/parport.h>
#include <nt/registry.h>
#include <plat/clock.h>
#include <plat/device.h>
#include <plat/parport.h>
#include <plat/text.h>
#include <unistd.h>

#include "peers.h"
#include "port_config.h"
#include "port_state.h"

namespace plat::parport {
namespace {

constexpr DWORD kReadBits = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr DWORD kWriteBits = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
// How long a stalled write waits before it tries the printer again: short at
// first, longer while the printer keeps taking nothing.
constexpr uint64_t kFirstRetryMs = 10;
constexpr uint64_t kLongestRetryMs = 250;

// Reduces an access mask to the two generic bits that the sharing rule and the PortDevice checks
// use: FILE_APPEND_DATA alone becomes GENERIC_WRITE, GENERIC_ALL becomes both, and a mask with
// none of the listed bits becomes 0.
DWORD NormalAccess(DWORD access) {
  return ((access & kReadBits) ? GENERIC_READ : 0) | ((access & kWriteBits) ? GENERIC_WRITE : 0);
}

// The sharing rule: each side must share what the other side does.
bool Compatible(DWORD heldAccess, DWORD heldShare, DWORD access, DWORD share) {
  // Example: the port is held for reading and writing with FILE_SHARE_READ. A second open for
  // writing fails here; one for reading that shares only reading fails at the third test, because
  // the holder writes.
  if ((access & GENERIC_WRITE) && !(heldShare & FILE_SHARE_WRITE)) return false;
  if ((access & GENERIC_READ) && !(heldShare & FILE_SHARE_READ)) return false;
  if ((heldAccess & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  if ((heldAccess & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
  return true;
}

DCB DefaultDcb() {
  DCB d{};
  d.DCBlength = sizeof(DCB);
  d.BaudRate = 9600;
  d.fFlags = DCB_FLAG_BINARY;
  d.ByteSize = 8;
  d.Parity = NOPARITY;
  d.StopBits = ONESTOPBIT;
  return d;
}

// This process's part in a port's open device.
class Instance {
 public:
  Instance(std::u16string port, uint32_t number, std::unique_ptr<Hold> hold, std::unique_ptr<Peer> peer)
      : port_(std::move(port)), number_(number), hold_(std::move(hold)), peer_(std::move(peer)) {}
  ~Instance() {
    // Leave under the lock, so that a new open sees either our hold or our
    // handles gone together with it.
    const uint32_t self = uint32_t(::getpid());
    WithState(port_, [&](PortState& s) {
      uint32_t k = 0;
      // Packs the kept entries to the front in place; k never passes i, so no entry is overwritten
      // before it is read.
      for (uint32_t i = 0; i < s.published; ++i)
        if (s.handles[i].pid != self) s.handles[k++] = s.handles[i];
      s.published = k;
      // The peer closes before the hold goes, so whoever next finds no holder does not meet this
      // process's printer connection still open.
      peer_.reset();
      hold_.reset();
      return true;
    });
  }
  const std::u16string& port() const { return port_; }
  uint32_t number() const { return number_; }
  std::mutex& mu() { return mu_; }
  Peer& peer() { return *peer_; }

 private:
  std::u16string port_;
  uint32_t number_;
  std::unique_ptr<Hold> hold_;
  std::unique_ptr<Peer> peer_;
  std::mutex mu_;  // one call at a time on this process's peer
};

// The instances of this process. Lock order: this mutex, then a port's
// state lock.
struct Instances {
  std::mutex mu;
  // Weak pointers: the PortDevice objects own the instance, so the last one to go ends it, and a
  // leftover entry only yields null from lock().
  std::map<std::u16string, std::weak_ptr<Instance>> byPort;
  static Instances& Get() {
    // Never deleted, so that calls made during static destruction still find the mutex and the
    // map.
    static auto* i = new Instances;
    return *i;
  }
};

class PortDevice : public Device {
 public:
  PortDevice(std::shared_ptr<Instance> instance, DWORD access) : instance_(std::move(instance)), access_(access) {}

  DWORD Read(void* buffer, DWORD bytes, DWORD* done) override {
    *done = 0;
    if (!(access_ & GENERIC_READ)) return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> lock(instance_->mu());
    return instance_->peer().Read(static_cast<uint8_t*>(buffer), bytes, done);
  }

  DWORD Write(const void* data, DWORD bytes, DWORD* done) override {
    *done = 0;
    if (!(access_ & GENERIC_WRITE)) return ERROR_ACCESS_DENIED;
    // The time-outs are read once; a SetTimeouts during the write affects the next one.
    COMMTIMEOUTS t{};
    if (DWORD e = WithState(instance_->port(), [&](PortState& s) {
          t = s.timeouts;
          return false;
        }))
      return e;
    // Widened to 64 bits, as the product can exceed a DWORD. Multiplier 2, 3000 bytes and constant
    // 500 give 6500 ms; a total of 0 means waiting without limit.
    const uint64_t total = uint64_t(t.WriteTotalTimeoutMultiplier) * bytes + t.WriteTotalTimeoutConstant;
    const uint64_t deadline = clock::NowMs() + total;
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t retry = kFirstRetryMs;
    for (;;) {
      DWORD taken = 0, e;
      {
        // Held for one attempt only, so that a read or a control call from another thread can get
        // its turn while this write sleeps.
        std::lock_guard<std::mutex> lock(instance_->mu());
        e = instance_->peer().Write(p + *done, bytes - *done, &taken);
      }
      *done += taken > bytes - *done ? bytes - *done : taken;
      // Bytes taken before the error are already in *done, so the caller learns how far the data
      // went.
      if (e) return e;
      if (*done == bytes) return ERROR_SUCCESS;
      if (taken) {
        retry = kFirstRetryMs;
        continue;
      }
      const uint64_t now = clock::NowMs();
      // The deadline is tested only when the printer took nothing; steady progress may run past
      // it. With a total of 100 ms and a printer that takes nothing, the pauses are 10, 20, 40 and
      // a last one cut to 30, then CE_PTO is returned with *done telling what was taken.
      if (total != 0 && now >= deadline) return CE_PTO;
      uint64_t pause = retry;
      if (total != 0 && deadline - now < pause) pause = deadline - now;
      clock::SleepMs(uint32_t(pause));
      retry = std::min(retry * 2, kLongestRetryMs);
    }
  }

  DWORD IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    *returned = 0;
    const auto* i = static_cast<const uint8_t*>(in);
    auto* o = static_cast<uint8_t*>(out);
    auto needIn = [&]() { return i != nullptr && inSize >= 1; };
    std::lock_guard<std::mutex> lock(instance_->mu());
    Peer& peer = instance_->peer();
    switch (code) {
      case PAR_IOCTL_SET_INPUT_MODE:
      case PAR_IOCTL_SET_OUTPUT_MODE: {
        if (!needIn()) return ERROR_INVALID_PARAMETER;
        const bool input = code == PAR_IOCTL_SET_INPUT_MODE;
        // The printer comes first: the state records the mode only once the peer has accepted it,
        // so a refused mode does not show up as the current one.
        if (DWORD e = peer.SetMode(input ? ModeKind::Input : ModeKind::Output, i[0])) return e;
        return WithState(instance_->port(), [&](PortState& s) {
          (input ? s.inputMode : s.outputMode) = i[0];
          return true;
        });
      }
      case PAR_IOCTL_SET_ECP_ADDRESS:
        if (!needIn()) return ERROR_INVALID_PARAMETER;
        if (DWORD e = peer.SetAddress(i[0])) return e;
        return WithState(instance_->port(), [&](PortState& s) {
          s.address = i[0];
          return true;
        });
      case PAR_IOCTL_QUERY_DEVICE_ID: {
        std::string raw;
        if (DWORD e = peer.DeviceId(&raw)) return e;
        // The ID goes out whole or not at all, and *returned stays 0 on failure, so the needed
        // size is not reported.
        if (!o || raw.size() > outSize) return ERROR_INSUFFICIENT_BUFFER;
        std::copy(raw.begin(), raw.end(), o);
        *returned = DWORD(raw.size());
        return ERROR_SUCCESS;
      }
      case PAR_IOCTL_GET_CAPABILITIES: {
        if (!o || outSize < 2) return ERROR_INSUFFICIENT_BUFFER;
        const uint16_t caps = peer.Capabilities();
        // Low byte first whatever the host's byte order: 0x0102 is written as 02 01.
        o[0] = uint8_t(caps);
        o[1] = uint8_t(caps >> 8);
        *returned = 2;
        return ERROR_SUCCESS;
      }
      case PAR_IOCTL_GET_DEFAULT_MODES:
      case PAR_IOCTL_GET_CURRENT_MODES: {
        if (!o || outSize < 4) return ERROR_INSUFFICIENT_BUFFER;
        // The defaults are fetched for both codes; for the current modes the shared state then
        // replaces both values.
        Modes m = peer.DefaultModes();
        if (code == PAR_IOCTL_GET_CURRENT_MODES) {
          if (DWORD e = WithState(instance_->port(), [&](PortState& s) {
                m.input = uint16_t(s.inputMode);
                m.output = uint16_t(s.outputMode);
                return false;
              }))
            return e;
        }
        o[0] = uint8_t(m.input);
        o[1] = uint8_t(m.input >> 8);
        o[2] = uint8_t(m.output);
        o[3] = uint8_t(m.output >> 8);
        *returned = 4;
        return ERROR_SUCCESS;
      }
      case PAR_IOCTL_PING:
        return peer.Ping();
      default:
        return ERROR_INVALID_FUNCTION;
    }
  }

  DWORD GetTimeouts(COMMTIMEOUTS* timeouts) override {
    return WithState(instance_->port(), [&](PortState& s) {
      *timeouts = s.timeouts;
      return false;
    });
  }
  DWORD SetTimeouts(const COMMTIMEOUTS& timeouts) override {
    return WithState(instance_->port(), [&](PortState& s) {
      s.timeouts = timeouts;
      return true;
    });
  }
  DWORD GetState(DCB* dcb) override {
    return WithState(instance_->port(), [&](PortState& s) {
      *dcb = s.dcb;
      return false;
    });
  }
  DWORD SetState(const DCB& dcb) override {
    // The settings are checked and stored in the shared state only; nothing is sent to the
    // printer. DCBlength is set here, whatever the caller put in it.
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS)
      return ERROR_INVALID_PARAMETER;
    return WithState(instance_->port(), [&](PortState& s) {
      s.dcb = dcb;
      s.dcb.DCBlength = sizeof(DCB);
      return true;
    });
  }

  // Publishes the handle values, so that other processes can duplicate them.
  void OnHandle(uint32_t value, bool added) override {
    const uint32_t self = uint32_t(::getpid());
    WithState(instance_->port(), [&](PortState& s) {
      // A number that differs means the state now describes another open device, whose list this
      // handle must not enter.
      if (s.instance != instance_->number()) return false;
      uint32_t k = 0;
      for (uint32_t i = 0; i < s.published; ++i) {
        const PublishedHandle& h = s.handles[i];
        // Dropping the handle's own entry serves removal and also keeps an added handle from being
        // listed twice; entries of dead processes go at the same time, which frees room.
        if (h.pid == self && h.value == value) continue;
        if (h.pid != self && !ProcessAlive(h.pid)) continue;
        s.handles[k++] = h;
      }
      s.published = k;
      // With the list full the handle still works in this process, but DuplicatePort cannot find
      // it from another.
      if (added && k < kMaxPublished) s.handles[s.published++] = PublishedHandle{self, value, access_};
      return true;
    });
  }

 private:
  std::shared_ptr<Instance> instance_;
  DWORD access_;
};

// "\\.\QZMn" exists while the language monitor's value is there.
bool PortLiftOn() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                    u"System\\CurrentControlSet\\Control\\Print\\Monitors\\QZ Mirrak Language Monitor", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0, size = 0;
  // Only the value's presence counts; its type and data are not looked at.
  LONG r = RegQueryValueExW(key, u"PORTLIFT", nullptr, &type, nullptr, &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS;
}

bool AllDigits(std::u16string_view s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// The port behind a device name, or empty when the name names none.
std::u16string PortOf(std::u16string_view device) {
  constexpr std::u16string_view kNonSpooled = u"NONSPOOLED_";
  // Examples: "NONSPOOLED_LPT1:" gives "LPT1", "QZM3" gives "LPT3" while PortLiftOn holds, and
  // "LPT" without digits gives nothing. The comparison is case-sensitive.
  if (device.substr(0, kNonSpooled.size()) == kNonSpooled) {
    std::u16string_view rest = device.substr(kNonSpooled.size());
    if (!rest.empty() && rest.back() == u':') rest.remove_suffix(1);
    return ValidPortName(rest) ? std::u16string(rest) : std::u16string();
  }
  if (device.size() > 3 && AllDigits(device.substr(3))) {
    if (device.substr(0, 3) == u"LPT") return std::u16string(device);
    if (device.substr(0, 3) == u"QZM" && PortLiftOn()) return u"LPT" + std::u16string(device.substr(3));
  }
  return {};
}

DWORD OpenPort(std::u16string_view device, const device::OpenRequest& request, std::shared_ptr<Device>* out) {
  const std::u16string port = PortOf(device);
  if (port.empty()) return ERROR_FILE_NOT_FOUND;
  PortConfig config;
  if (DWORD e = ReadPortConfig(port, &config)) return e;
  const DWORD access = NormalAccess(request.access);
  const DWORD share = request.share & (FILE_SHARE_READ | FILE_SHARE_WRITE);

  auto& all = Instances::Get();
  std::lock_guard<std::mutex> lock(all.mu);
  std::shared_ptr<Instance> instance = all.byPort[port].lock();
  std::unique_ptr<Peer> peer;
  // Opened before the state lock is taken, since a fresh device gets its modes from the peer. If a
  // later step fails, the unique_ptr closes it again.
  if (!instance)
    if (DWORD e = OpenPeer(config, port, &peer)) return e;
  DWORD err = ERROR_SUCCESS;
  DWORD e = WithState(port, [&](PortState& s) {
    std::unique_ptr<Hold> hold;
    bool fresh = false;
    if (!instance) {
      if ((err = Hold::Take(port, &hold, &fresh))) return false;
    }
    if (fresh) {
      const Modes m = peer->DefaultModes();
      // The new number sets this open device apart from earlier ones on the port; OnHandle and
      // DuplicatePort compare it.
      s.instance += 1;
      s.access = access;
      s.share = share;
      s.inputMode = m.input;
      s.outputMode = m.output;
      s.address = 0;
      s.timeouts = COMMTIMEOUTS{};
      s.dcb = DefaultDcb();
      s.published = 0;
    } else {
      // Tested against the sum of the opens so far: access only grows and share only shrinks until
      // a fresh holder resets both. A refused newcomer's hold ends with the callback, still under
      // the lock.
      if (!Compatible(s.access, s.share, access, share)) {
        err = ERROR_SHARING_VIOLATION;
        return false;
      }
      s.access |= access;
      s.share &= share;
    }
    if (!instance) {
      instance = std::make_shared<Instance>(port, s.instance, std::move(hold), std::move(peer));
      all.byPort[port] = instance;
    }
    return true;
  });
  // Here e is a failure of WithState itself, err one decided inside the callback.
  if (e) return e;
  if (err) return err;
  *out = std::make_shared<PortDevice>(std::move(instance), access);
  return ERROR_SUCCESS;
}

DWORD DuplicatePort(uint32_t owner, uint32_t value, std::shared_ptr<Device>* out) {
  auto& all = Instances::Get();
  std::lock_guard<std::mutex> lock(all.mu);
  // The handle is looked up by owner process and value in each port's published list; an entry
  // whose owner has died does not count.
  for (const std::u16string& port : PortsWithState()) {
    bool found = false;
    uint32_t number = 0;
    DWORD access = 0;
    DWORD e = WithState(port, [&](PortState& s) {
      for (uint32_t i = 0; i < s.published; ++i)
        if (s.handles[i].pid == owner && s.handles[i].value == value && ProcessAlive(owner)) {
          found = true;
          number = s.instance;
          access = s.handles[i].access;
        }
      return false;
    });
    if (e || !found) continue;
    std::shared_ptr<Instance> instance = all.byPort[port].lock();
    // This process has its own instance under another number, so it does not belong to the owner's
    // open device.
    if (instance && instance->number() != number) return ERROR_INVALID_HANDLE;
    if (!instance) {
      PortConfig config;
      std::unique_ptr<Peer> peer;
      if (DWORD ce = ReadPortConfig(port, &config)) return ce;
      if (DWORD pe = OpenPeer(config, port, &peer)) return pe;
      DWORD err = ERROR_SUCCESS;
      // The lock was released while the peer was opened, so the number found above is checked
      // again under it. There is no sharing test, as the duplicated handle's access is already
      // counted in the state.
      e = WithState(port, [&](PortState& s) {
        std::unique_ptr<Hold> hold;
        bool fresh = false;
        if ((err = Hold::Take(port, &hold, &fresh))) return false;
        // The owner's hold keeps the instance; a fresh one means it left.
        if (fresh || s.instance != number) {
          err = ERROR_INVALID_HANDLE;
          return false;
        }
        instance = std::make_shared<Instance>(port, number, std::move(hold), std::move(peer));
        all.byPort[port] = instance;
        return false;
      });
      if (e) return e;
      if (err) return err;
    }
    *out = std::make_shared<PortDevice>(std::move(instance), access);
    return ERROR_SUCCESS;
  }
  return ERROR_INVALID_HANDLE;
}

// The constructor registers the names at static initialisation. DuplicatePort is given once: it
// searches the ports by handle, not by the name used to open them.
struct Registration {
  Registration() {
    device::Register(u"LPT", OpenPort, DuplicatePort);
    device::Register(u"QZM", OpenPort);
    device::Register(u"NONSPOOLED_", OpenPort);
  }
} gRegistration;

}  // namespace
}  // namespace plat::parport
