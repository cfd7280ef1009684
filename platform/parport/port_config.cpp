// Reading ports/<PORT>.conf.
#include "port_config.h"

#include <fstream>
#include <sstream>

#include <plat/root.h>
#include <plat/text.h>

namespace plat::parport {
namespace {

// The carriage return is cut at the end only, which lets files with CRLF line ends parse like
// those with LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool ValidPortName(std::u16string_view port) {
  if (port.empty() || port.size() > 64) return false;
  // Without dots and slashes the name stays a single file name when ReadPortConfig builds the path
  // from it.
  for (char16_t c : port)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')) return false;
  return true;
}

DWORD ParsePortConfig(std::string_view text, PortConfig* out) {
  std::string backend;
  PortConfig c;
  c.module = "printersim";
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // The last line may lack its newline: text then becomes empty and the loop ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // The first equals sign splits the line, so a value may hold more of them. Unknown keys are
    // ignored and a repeated key takes its last value.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return ERROR_INVALID_DATA;
    std::string_view key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    if (EqualNoCaseUtf8(key, "Backend"))
      backend = value;
    else if (EqualNoCaseUtf8(key, "Path"))
      c.path = value;
    else if (EqualNoCaseUtf8(key, "Module"))
      c.module = value;
  }
  if (EqualNoCaseUtf8(backend, "file"))
    c.backend = BackendKind::File;
  else if (EqualNoCaseUtf8(backend, "sim"))
    c.backend = BackendKind::Sim;
  else if (EqualNoCaseUtf8(backend, "device"))
    c.backend = BackendKind::Device;
  else
    return ERROR_INVALID_DATA;
  if (c.backend != BackendKind::Sim && c.path.empty()) return ERROR_INVALID_DATA;
  // Only an explicit empty Module line fails here, since the default name is set above.
  if (c.backend == BackendKind::Sim && c.module.empty()) return ERROR_INVALID_DATA;
  // A relative path counts from the root: "out/lpt1.prn" becomes the root's path plus
  // "/out/lpt1.prn". Device paths are used as written. The emptiness check above makes c.path[0]
  // valid.
  if (c.backend == BackendKind::File && c.path[0] != '/') c.path = root::Path() + "/" + c.path;
  *out = std::move(c);
  return ERROR_SUCCESS;
}

DWORD ReadPortConfig(std::u16string_view port, PortConfig* out) {
  if (!ValidPortName(port) || !root::Valid()) return ERROR_FILE_NOT_FOUND;
  std::ifstream f(root::Path() + "/ports/" + ToUtf8(port) + ".conf");
  if (!f) return ERROR_FILE_NOT_FOUND;
  std::stringstream text;
  text << f.rdbuf();
  return ParsePortConfig(text.str(), out);
}

}  // namespace plat::parport
