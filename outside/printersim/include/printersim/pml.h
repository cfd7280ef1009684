// The printer's PML half, on the MLC half's message socket 1: a message
// whose first byte is a host command of PML (GET 0x00, SET 0x04, ENABLE_TRAP
// 0x05, DISABLE_TRAP 0x06, TRAP_REPLY 0x87) is answered here; any other
// message is echoed as before.
//
// The object store (ports/<PORT>.sim/pml.state) is keyed by identifier
// bytes and starts with the printer-management objects the core library
// watches; each object has a PML type, a value in wire form (big-endian,
// as few bytes as possible), a trap flag and the error status it answers
// with (0 = none). A value changed by the host's SET or by a script is
// reported by a TRAP_REQUEST while the object's trap is enabled. Events:
// "pml get|set|enable|disable <hex id>" and "pml trapreply".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <printersim/store.h>

namespace printersim {

struct PmlObject {
  std::string id;     // identifier bytes
  uint8_t type = 0;   // PML type of the value
  std::string value;  // wire form
  bool trap = false;
  uint8_t status = 0;  // error status answered, 0x80 to 0xFF; 0 = none
};

struct PmlState {
  std::vector<PmlObject> objects;
  PmlObject* Find(std::string_view id);
};

// The status a request for an unknown object gets.
constexpr uint8_t kPmlUnknownObject = 0x83;

PRINTERSIM_API PmlState DefaultPmlState();
PRINTERSIM_API std::string FormatPmlState(const PmlState& s);
PRINTERSIM_API PmlState ParsePmlState(const std::string& text);
// Under the store's lock; a store without the file has the default state.
PRINTERSIM_API PmlState LoadPmlState(const Store& store);
PRINTERSIM_API bool SavePmlState(const Store& store, const PmlState& s);

// The object store as one peer last read or saved it: a request parses the
// state file again only when another process saved a different text. A
// store without the file gets the default state written at the first load.
class PRINTERSIM_API PmlStateCache {
 public:
  PmlState Load(const Store& store);
  bool Save(const Store& store, PmlState s);

 private:
  bool valid_ = false;  // text_ is a file's
  std::string text_;
  PmlState state_;
};

// True for a message the PML half answers.
PRINTERSIM_API bool IsPmlRequest(std::string_view message);
// The answer to one request, empty for a TRAP_REPLY. A host's SET raises no
// trap: the host learns the value from the reply.
PRINTERSIM_API std::string PmlAnswer(const Store& store, std::string_view request, PmlStateCache* cache = nullptr);

// The TRAP_REQUEST reporting the object's value.
PRINTERSIM_API std::string PmlTrap(const PmlObject& o);
// The dotted form "1.4.1.2.1" as bytes; false when malformed.
PRINTERSIM_API bool ParseDottedId(std::string_view dotted, std::string* id);

// A script's change, under the store's lock, with the traps it raises
// queued on the message socket: KEY=VALUE with KEY a dotted identifier
// (VALUE an unsigned number, or text for a text object), "status.<dotted>"
// (VALUE the error status in hex, 0 for none), or a state of the printer:
// "paperout", "door", "busy" (0 or 1, bits 0x1, 0x1000 and 0x4000 of the
// device status 1.4.1.2.1) and "pens" (the pen state 1.4.1.5.2.3).
PRINTERSIM_API bool ApplyPmlScript(const Store& store, std::string_view key, std::string_view value,
                                   std::string* error);

}  // namespace printersim
