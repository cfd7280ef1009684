// The printer's MLC half: the peer of the host's MLC link, written from the
// protocol as an independent peer. It takes over the port's bytes once the
// host sets the ECP channel address "M" (the MLC entry) and until another
// address is set. Its state is ports/<PORT>.sim/mlc.state, so every process
// that opens the port drives the same link.
//
// Sockets of the printer: 1 a message channel where the PML half answers
// PML requests (pml.h) and every other message comes back as it went, 2 a stream sink for the printer stream (its bytes go to
// socket-2.bin), 9 a stream loopback that sends back what it receives.
// Credit: the printer grants 8 packets at open and 8 more each time the
// host has used them up; it sends only while the host has granted it credit.
//
// Faults (setting mlcfaults): refuseopen (every open is refused), stall (the
// printer takes bytes and answers nothing), unsolicited (an unasked 0x83
// reply follows the init reply), wronglength (the init reply is one byte
// too long), overcredit (the loopback sends without credit), oversized (the
// loopback's packets are one byte above the packet size), cutreply (replies
// stop after their first 4 bytes), noexitreply (the exit is not answered).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <printersim/exchange.h>

namespace printersim {

constexpr uint8_t kMlcAddress = 0x4D;
constexpr uint8_t kMessageEchoSocket = 1;
constexpr uint8_t kStreamSinkSocket = 2;
constexpr uint8_t kStreamLoopbackSocket = 9;
constexpr uint16_t kPrinterGrant = 8;

struct MlcChannel {
  uint8_t host = 0, peri = 0;
  uint32_t toHostCredit = 0;  // packets the host let the printer send
  uint32_t fromHostCredit = 0;  // packets the printer let the host send, not yet used
  std::vector<std::string> outbox;  // data or messages waiting for credit
};

struct MlcSocket {
  uint8_t peri = 0;
  uint16_t hostToPeri = 0, periToHost = 0;  // packet sizes, headers included
  uint8_t level = 0;
};

struct MlcState {
  bool active = false;
  bool initialised = false;
  std::string pending;  // bytes of a packet not yet complete
  std::vector<MlcSocket> sockets;
  std::vector<MlcChannel> channels;
};

PRINTERSIM_API std::string FormatMlcState(const MlcState& s);
PRINTERSIM_API MlcState ParseMlcState(const std::string& text);
PRINTERSIM_API MlcState LoadMlcState(const Store& store);
PRINTERSIM_API bool SaveMlcState(const Store& store, const MlcState& s);

// The link's state as one peer last read or saved it: a message parses the
// state file again only when another process saved a different text.
class PRINTERSIM_API MlcStateCache {
 public:
  MlcState Load(const Store& store);
  bool Save(const Store& store, MlcState s);

 private:
  std::string text_;
  MlcState state_;
};

// Queues a message from the printer on the channel of socket peri and sends
// what its credit allows; false when no such channel is open. Under the
// store's lock.
PRINTERSIM_API bool QueueMlcMessage(const Store& store, uint8_t peri, const std::string& message);

// The raw exchange until the MLC entry, then the MLC half.
PRINTERSIM_API std::unique_ptr<Exchange> MakeMlcExchange();

}  // namespace printersim
