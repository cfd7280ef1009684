// What the simulated printer on a port is told to do: its device ID, its
// faults and how much it takes. Kept as "key=value" lines in the port's
// settings file (see store.h); unknown keys are kept and ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define PRINTERSIM_API __attribute__((visibility("default")))

namespace printersim {

// How the device ID request is answered.
enum class IdAnswer {
  Normal,     // two-byte big-endian length counting itself, then the text
  Refuse,     // the request fails
  Empty,      // only the two length bytes (length 2)
  Overlong,   // the declared length exceeds the bytes sent by 16
  Underlong,  // the declared length is 4 short of the bytes sent
};

// A mode change the printer refuses: input or output, one mode or any.
struct ModeRefusal {
  bool output = false;
  std::optional<uint8_t> mode;  // none: every mode of that kind
};

struct Settings {
  bool plugged = true;
  std::string deviceId = "MFG:Brevant;CMD:PCL,MLC,PML;MDL:Brevant Colour Inkjet;CLS:PRINTER;";
  IdAnswer idAnswer = IdAnswer::Normal;
  std::vector<ModeRefusal> refusedModes;
  // The printer takes bytes until it has received this many in all, then
  // takes nothing more: the host's write times out.
  std::optional<uint64_t> limit;
  // Faults of the MLC half (see mlc.h), by name.
  std::vector<std::string> mlcFaults;
};

// Keys: plugged (0/1), deviceid (text), idanswer (normal, refuse, empty,
// overlong, underlong), refusemodes (comma list of "in", "out", "in:N",
// "out:N"; empty for none), limit (bytes; empty for none), mlcfaults
// (comma list of the MLC half's faults; empty for none).
// False with a message for a key or value it does not know.
PRINTERSIM_API bool ApplySetting(Settings* s, std::string_view key, std::string_view value, std::string* error);
PRINTERSIM_API Settings ParseSettings(std::string_view text);
PRINTERSIM_API std::string FormatSettings(const Settings& s);

// The device ID bytes for the settings.
PRINTERSIM_API std::string DeviceIdBytes(const Settings& s);

PRINTERSIM_API bool RefusesMode(const Settings& s, bool output, uint8_t mode);
PRINTERSIM_API bool HasMlcFault(const Settings& s, std::string_view fault);

}  // namespace printersim
