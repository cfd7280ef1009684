// The simulated printer as the far side of a port device: the platform's
// port backend "sim" loads this module and calls OpenPortPeer.
#include <string>

#include <plat/parport.h>
#include <plat/text.h>
#include <printersim/exchange.h>
#include <printersim/mlc.h>
#include <printersim/store.h>

namespace printersim {
namespace {

using plat::parport::ModeKind;
using plat::parport::Modes;

// The printer's own answers to the capability and default-mode requests.
constexpr uint16_t kCapabilities = 0x00FF;
constexpr Modes kDefaultModes{4, 2};

// The requests that touch the store take its lock and load the settings first, so a change made by
// another process counts from the next request on. While unplugged, reads and writes succeed with
// zero bytes moved, but the control requests fail with ERROR_NOT_READY.
class PortPeer : public plat::parport::Peer {
 public:
  explicit PortPeer(std::string port) : store_(port), exchange_(MakeMlcExchange()) {}

  DWORD Write(const uint8_t* data, DWORD size, DWORD* taken) override {
    *taken = 0;
    // Held to the end of the call, so that the offset, the room under the limit and the logged
    // event still agree when another process uses the same port.
    Store::Lock lock(store_);
    const Settings s = store_.LoadSettings();
    if (!s.plugged) return ERROR_SUCCESS;  // nobody takes the bytes: the write times out
    const uint64_t offset = store_.ReceivedSize();
    uint64_t room = size;
    // The limit counts from the start of received.bin, not per call: with a limit of 100 and 90
    // bytes stored, a write of 64 takes 10. Once 100 are stored, the room is 0.
    if (s.limit) room = *s.limit > offset ? *s.limit - offset : 0;
    const DWORD n = DWORD(room < size ? room : size);
    if (n == 0) return ERROR_SUCCESS;
    exchange_->FromHost(store_, data, n);
    store_.AppendEvent("data " + std::to_string(offset) + " " + std::to_string(n));
    *taken = n;
    return ERROR_SUCCESS;
  }

  DWORD Read(uint8_t* buffer, DWORD size, DWORD* got) override {
    *got = 0;
    Store::Lock lock(store_);
    if (!store_.LoadSettings().plugged) return ERROR_SUCCESS;
    // ToHost must keep to size, the capacity of buffer, since the copy below takes the whole
    // string.
    const std::string bytes = exchange_->ToHost(store_, size);
    std::copy(bytes.begin(), bytes.end(), buffer);
    *got = DWORD(bytes.size());
    return ERROR_SUCCESS;
  }

  DWORD DeviceId(std::string* raw) override {
    Store::Lock lock(store_);
    const Settings s = store_.LoadSettings();
    if (!s.plugged) return Refused("deviceid", ERROR_NOT_READY);
    if (s.idAnswer == IdAnswer::Refuse) return Refused("deviceid", ERROR_GEN_FAILURE);
    store_.AppendEvent("deviceid");
    *raw = DeviceIdBytes(s);
    return ERROR_SUCCESS;
  }

  DWORD SetMode(ModeKind kind, uint8_t mode) override {
    Store::Lock lock(store_);
    const Settings s = store_.LoadSettings();
    const bool output = kind == ModeKind::Output;
    // Built before the checks because a refused request is logged too, for example as "refused
    // output 4".
    const std::string event = std::string(output ? "output " : "input ") + std::to_string(mode);
    if (!s.plugged) return Refused(event, ERROR_NOT_READY);
    if (RefusesMode(s, output, mode)) return Refused(event, ERROR_NOT_SUPPORTED);
    store_.AppendEvent(event);
    return ERROR_SUCCESS;
  }

  DWORD SetAddress(uint8_t address) override {
    Store::Lock lock(store_);
    const std::string event = "address " + std::to_string(address);
    if (!store_.LoadSettings().plugged) return Refused(event, ERROR_NOT_READY);
    store_.AppendEvent(event);
    // The MLC channel address starts a fresh link; any other ends it.
    MlcState mlc;
    // The rest of the state keeps its defaults, so selecting the MLC address a second time also
    // drops what the earlier link had saved.
    mlc.active = address == kMlcAddress;
    SaveMlcState(store_, mlc);
    return ERROR_SUCCESS;
  }

  DWORD Ping() override {
    Store::Lock lock(store_);
    if (!store_.LoadSettings().plugged) return Refused("ping", ERROR_NOT_READY);
    store_.AppendEvent("ping");
    return ERROR_SUCCESS;
  }

  uint16_t Capabilities() override { return kCapabilities; }
  Modes DefaultModes() override { return kDefaultModes; }

 private:
  // Logs the refusal and passes the error through, so a caller can do both in its return. The
  // caller already holds the store's lock, which must not be taken again here.
  DWORD Refused(const std::string& event, DWORD error) {
    store_.AppendEvent("refused " + event);
    return error;
  }

  Store store_;
  std::unique_ptr<Exchange> exchange_;
};

}  // namespace
}  // namespace printersim

// The peer comes from new and nothing here keeps a pointer to it, so its release falls to the
// caller. On ERROR_INVALID_PARAMETER nothing is written to peer.
extern "C" PRINTERSIM_API DWORD OpenPortPeer(const char16_t* port, plat::parport::Peer** peer) {
  if (!port || !peer) return ERROR_INVALID_PARAMETER;
  *peer = new printersim::PortPeer(plat::ToUtf8(plat::WideView(port)));
  return ERROR_SUCCESS;
}
