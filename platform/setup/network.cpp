// Network connections to this machine's own printer shares.
#include <nt/network.h>
#include <nt/sysinfo.h>
#include <plat/root.h>
#include <plat/text.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Answers requests to connect to a network share when the share is one of this machine's own
// printers. A connect request is upper-cased and split into host and share, and both halves are
// checked against the local names and the PrintShares setting before the remote name goes into one
// process-wide list. Cancelling upper-cases the name in the same way and takes it out of that
// list, which a mutex guards.
std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  return out;
}

struct Connections {
  std::mutex lock;
  std::vector<std::u16string> names;  // upper-cased remote names
};

Connections& Held() {
  static Connections connections;
  return connections;
}

// The host must come in upper case, since it is compared with the upper-cased computer name. If
// the name lookup fails, just the two fixed names match.
bool IsThisMachine(const std::u16string& host) {
  WCHAR name[64];
  DWORD size = 64;
  const std::u16string own = GetComputerNameW(name, &size) ? Upper(name) : std::u16string();
  return host == u"LOCALHOST" || host == u"127.0.0.1" || (!own.empty() && host == own);
}

bool IsShare(const std::u16string& share) {
  const std::u16string list = Upper(plat::ToUtf16(plat::machine::Get("PrintShares")));
  size_t start = 0;
  // With the list A;B the pieces start at 0 and 2; then start becomes 4, past the size of 3, and
  // the loop ends.
  while (start <= list.size()) {
    size_t end = list.find(u';', start);
    if (end == std::u16string::npos) end = list.size();
    if (list.compare(start, end - start, share) == 0 && !share.empty()) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

DWORD WINAPI WNetAddConnection2W(LPNETRESOURCEW resource, LPCWSTR, LPCWSTR, DWORD) {
  if (!resource || !resource->lpRemoteName) return ERROR_INVALID_PARAMETER;
  if (resource->lpLocalName && resource->lpLocalName[0]) return ERROR_BAD_DEVICE;
  const std::u16string remote = Upper(resource->lpRemoteName);
  if (remote.size() < 3 || remote.compare(0, 2, u"\\\\") != 0) return ERROR_BAD_NETPATH;
  const size_t slash = remote.find(u'\\', 2);
  if (slash == std::u16string::npos || slash == 2) return ERROR_BAD_NETPATH;
  if (!IsThisMachine(remote.substr(2, slash - 2))) return ERROR_BAD_NETPATH;
  const std::u16string share = remote.substr(slash + 1);
  if (share.find(u'\\') != std::u16string::npos || !IsShare(share)) return ERROR_BAD_NET_NAME;
  // Every share of this machine is a printer.
  if (resource->dwType == RESOURCETYPE_DISK) return ERROR_BAD_DEV_TYPE;
  Connections& held = Held();
  std::lock_guard<std::mutex> hold(held.lock);
  held.names.push_back(remote);
  return NO_ERROR;
}

DWORD WINAPI WNetCancelConnection2W(LPCWSTR name, DWORD, BOOL) {
  if (!name) return ERROR_INVALID_PARAMETER;
  const std::u16string remote = Upper(name);
  Connections& held = Held();
  std::lock_guard<std::mutex> hold(held.lock);
  auto it = std::find(held.names.begin(), held.names.end(), remote);
  if (it == held.names.end()) return ERROR_NOT_CONNECTED;
  // One entry goes per call, so a share connected twice needs two cancels.
  held.names.erase(it);
  return NO_ERROR;
}
