// Reading and writing the simulated printer's settings.
#include <printersim/settings.h>

#include <charconv>

namespace printersim {
namespace {

// A carriage return is dropped at the end alone, which lets lines ending in CR LF parse like those
// ending in LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

template <typename T>
bool Number(std::string_view s, T* out) {
  // The whole text must be the number. "12x" returns false although out already holds 12, so
  // callers use out only after true. For the unsigned types used here a sign is refused, and so is
  // a value too large for the type.
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Read in both directions, from name to answer in ApplySetting and back in FormatSettings. An
// IdAnswer without a row here could not be set, and its idanswer line would be missing from the
// formatted text.
constexpr struct {
  IdAnswer answer;
  const char* name;
} kAnswers[] = {{IdAnswer::Normal, "normal"},
                {IdAnswer::Refuse, "refuse"},
                {IdAnswer::Empty, "empty"},
                {IdAnswer::Overlong, "overlong"},
                {IdAnswer::Underlong, "underlong"}};

// Parses items such as "in, out:4": the first refuses input in any mode, the second refuses output
// mode 4. The list is built aside, so out keeps its old value when an item is bad.
bool ParseRefusals(std::string_view text, std::vector<ModeRefusal>* out, std::string* error) {
  std::vector<ModeRefusal> list;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = Trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (item.empty()) continue;
    ModeRefusal r;
    std::string_view kind = item.substr(0, item.find(':'));
    if (kind == "in") r.output = false;
    else if (kind == "out") r.output = true;
    else {
      *error = "refusemodes: bad item " + std::string(item);
      return false;
    }
    // Without a colon, kind is the whole item and the mode stays unset. With one, a number from 0
    // to 255 must follow, so "in:" is an error and not a wildcard.
    if (kind.size() < item.size()) {
      unsigned mode = 0;
      if (!Number(item.substr(kind.size() + 1), &mode) || mode > 255) {
        *error = "refusemodes: bad mode in " + std::string(item);
        return false;
      }
      r.mode = uint8_t(mode);
    }
    list.push_back(r);
  }
  *out = std::move(list);
  return true;
}

}  // namespace

// Applies one setting, and leaves s as it was when it returns false. The key and value are trimmed
// here, so callers may pass the raw halves of a line.
bool ApplySetting(Settings* s, std::string_view key, std::string_view value, std::string* error) {
  key = Trim(key);
  value = Trim(value);
  if (key == "plugged") {
    if (value != "0" && value != "1") {
      *error = "plugged: 0 or 1";
      return false;
    }
    s->plugged = value == "1";
  } else if (key == "deviceid") {
    // The length field is 16 bits and counts itself.
    if (value.size() > 0xFFFD) {
      *error = "deviceid: too long";
      return false;
    }
    s->deviceId = value;
  } else if (key == "idanswer") {
    for (const auto& a : kAnswers)
      if (value == a.name) {
        s->idAnswer = a.answer;
        return true;
      }
    *error = "idanswer: normal, refuse, empty, overlong or underlong";
    return false;
  } else if (key == "refusemodes") {
    return ParseRefusals(value, &s->refusedModes, error);
  } else if (key == "mlcfaults") {
    std::vector<std::string> faults;
    // Empty items are skipped and the finished list replaces the old one, so an empty value clears
    // the faults.
    for (std::string_view rest = value; !rest.empty();) {
      const size_t comma = rest.find(',');
      const std::string_view item = Trim(rest.substr(0, comma));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (item.empty()) continue;
      if (item != "refuseopen" && item != "stall" && item != "unsolicited" && item != "wronglength" &&
          item != "overcredit" && item != "oversized" && item != "cutreply" && item != "noexitreply") {
        *error = "mlcfaults: unknown fault " + std::string(item);
        return false;
      }
      faults.emplace_back(item);
    }
    s->mlcFaults = std::move(faults);
  } else if (key == "limit") {
    uint64_t n = 0;
    // Empty means no limit, which differs from "0", where the printer takes no bytes at all.
    if (value.empty()) {
      s->limit.reset();
    } else if (Number(value, &n)) {
      s->limit = n;
    } else {
      *error = "limit: a byte count, or empty";
      return false;
    }
  } else {
    *error = "unknown setting " + std::string(key);
    return false;
  }
  return true;
}

// Starts from the defaults and skips a line that has no '=' or that ApplySetting turns down, so
// damaged text still gives usable settings. The first '=' splits the line, so a value may contain
// more of them, and a later line for the same key wins.
Settings ParseSettings(std::string_view text) {
  Settings s;
  std::string ignored;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t eq = line.find('=');
    if (eq != std::string_view::npos) ApplySetting(&s, line.substr(0, eq), line.substr(eq + 1), &ignored);
  }
  return s;
}

// Must write what ParseSettings reads back to the same settings, because Store keeps them in this
// form. A new setting needs a branch in ApplySetting and a line here.
std::string FormatSettings(const Settings& s) {
  std::string out = "plugged=" + std::string(s.plugged ? "1" : "0") + "\n";
  out += "deviceid=" + s.deviceId + "\n";
  for (const auto& a : kAnswers)
    if (a.answer == s.idAnswer) out += "idanswer=" + std::string(a.name) + "\n";
  out += "refusemodes=";
  for (size_t i = 0; i < s.refusedModes.size(); ++i) {
    const ModeRefusal& r = s.refusedModes[i];
    if (i) out += ",";
    out += r.output ? "out" : "in";
    if (r.mode) out += ":" + std::to_string(*r.mode);
  }
  out += "\nlimit=" + (s.limit ? std::to_string(*s.limit) : std::string()) + "\n";
  if (!s.mlcFaults.empty()) {
    out += "mlcfaults=";
    for (size_t i = 0; i < s.mlcFaults.size(); ++i) out += (i ? "," : "") + s.mlcFaults[i];
    out += "\n";
  }
  return out;
}

std::string DeviceIdBytes(const Settings& s) {
  std::string text = s.idAnswer == IdAnswer::Empty ? std::string() : s.deviceId;
  // The length counts its own two bytes and goes out high byte first: a text of 300 characters
  // declares 302, sent as 01 2E. Overlong declares 318 and Underlong 298 for the same text, which
  // itself is sent unchanged.
  size_t declared = text.size() + 2;
  if (s.idAnswer == IdAnswer::Overlong) declared += 16;
  if (s.idAnswer == IdAnswer::Underlong) declared = declared > 6 ? declared - 4 : 2;
  // Without the cap, the longest text with Overlong would reach 0x1000F, and the two bytes below
  // would carry 0x000F, a short length instead of a long one.
  if (declared > 0xFFFF) declared = 0xFFFF;
  std::string out;
  out += char(uint8_t(declared >> 8));
  out += char(uint8_t(declared));
  return out + text;
}

bool HasMlcFault(const Settings& s, std::string_view fault) {
  for (const std::string& f : s.mlcFaults)
    if (f == fault) return true;
  return false;
}

// One matching entry is enough, and an entry without a mode matches any mode of its direction.
bool RefusesMode(const Settings& s, bool output, uint8_t mode) {
  for (const ModeRefusal& r : s.refusedModes)
    if (r.output == output && (!r.mode || *r.mode == mode)) return true;
  return false;
}

}  // namespace printersim
