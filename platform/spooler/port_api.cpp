// Ports and port monitors. A monitor is recorded with its library, which is
// never loaded: the ports' bytes go to the parallel-port layer.
#include <cstring>

#include <nt/spooler.h>
#include <plat/text.h>

#include "database.h"
#include "pack.h"
#include "session.h"

using namespace plat;
using namespace plat::spool;

namespace {

// Zero stands for a level that is not supported, which EnumPortsW tests before it lists anything.
size_t RecordSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PORT_INFO_1W);
    case 2: return sizeof(PORT_INFO_2W);
  }
  return 0;
}

// Runs once to measure and once to write. The Text calls must happen in both passes, even when
// `at` is null, or the measured size would be too small for the strings.
void FillPort(Packer& pk, uint8_t* at, DWORD level, const Port& p) {
  if (level == 1) {
    PORT_INFO_1W r{pk.Text(p.name)};
    // Copied as bytes, so the caller's buffer need not be aligned for the structure.
    if (at) std::memcpy(at, &r, sizeof(r));
    return;
  }
  PORT_INFO_2W r{};
  r.pPortName = pk.Text(p.name);
  r.pMonitorName = pk.Text(p.monitor);
  r.pDescription = pk.Text(EqualNoCase(p.monitor, kLocalMonitor) ? u"Local Port" : p.monitor);
  r.fPortType = PORT_TYPE_WRITE | PORT_TYPE_READ;
  if (at) std::memcpy(at, &r, sizeof(r));
}

// Accepts 1 to MAX_PATH characters. Spaces are refused only at the ends: "My Port" passes, " My
// Port" does not.
bool ValidPortName(std::u16string_view n) {
  if (n.empty() || n.size() > MAX_PATH) return false;
  for (char16_t c : n)
    if (c < 32 || c == u',') return false;
  return n.front() != u' ' && n.back() != u' ';
}

}  // namespace

BOOL WINAPI EnumPortsW(LPWSTR server, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  if (!needed || !returned) return Result(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (DWORD e = CheckServer(server)) return Result(e);
  if (!RecordSize(level)) return Result(ERROR_INVALID_LEVEL);
  std::vector<Port> ports;
  if (DWORD e = ListPorts(&ports)) return Result(e);
  const size_t record = RecordSize(level);
  // The records form an array at the front and the strings of all ports follow it. With 8-byte
  // pointers, three level-1 records take bytes 0 to 23 and the first string starts at 24.
  BOOL ok = PackInto(buffer, size, record * ports.size(), needed, [&](Packer& pk, uint8_t* at) {
    for (size_t i = 0; i < ports.size(); ++i) FillPort(pk, at ? at + i * record : nullptr, level, ports[i]);
  });
  // When the buffer is too small, *returned stays 0 and *needed tells the size to retry with.
  if (ok) *returned = DWORD(ports.size());
  return ok;
}

BOOL WINAPI AddPortExW(LPWSTR server, DWORD level, LPBYTE info, LPWSTR monitorName) {
  if (DWORD e = CheckServer(server)) return Result(e);
  if (level != 1) return Result(ERROR_INVALID_LEVEL);
  if (!info || !monitorName) return Result(ERROR_INVALID_PARAMETER);
  PORT_INFO_1W in;
  std::memcpy(&in, info, sizeof(in));
  Port port{std::u16string(WideView(in.pName)), {}};
  if (!ValidPortName(port.name)) return Result(ERROR_INVALID_PARAMETER);
  if (DWORD e = MayChangeDatabase()) return Result(e);
  // Held from the lookups to StorePort, so no other holder of the lock can add the same port or
  // delete the monitor in between.
  WriteLock lock;
  if (lock.error()) return Result(lock.error());
  Monitor m;
  if (DWORD e = FindMonitor(WideView(monitorName), &m)) return Result(e);
  // The port records the name FindMonitor returned, not the caller's spelling of it.
  port.monitor = m.name;
  std::vector<Port> ports;
  if (DWORD e = ListPorts(&ports)) return Result(e);
  // Port names are compared without case, so "lpt1:" is refused when "LPT1:" exists.
  for (auto& p : ports)
    if (EqualNoCase(p.name, port.name)) return Result(ERROR_ALREADY_EXISTS);
  return Result(StorePort(port));
}

BOOL WINAPI DeletePortW(LPWSTR server, HWND /*window*/, LPWSTR portName) {
  if (DWORD e = CheckServer(server)) return Result(e);
  if (!portName) return Result(ERROR_INVALID_PARAMETER);
  if (DWORD e = MayChangeDatabase()) return Result(e);
  WriteLock lock;
  if (lock.error()) return Result(lock.error());
  const std::u16string_view name = WideView(portName);
  std::vector<Printer> printers;
  if (DWORD e = ListPrinters(&printers)) return Result(e);
  for (auto& p : printers) {
    // A connection's port belongs to the remote side, so it does not keep a local port in use.
    if (p.IsConnection()) continue;
    // Each port in a printer's list counts as used, not only the first one it prints to.
    for (auto& used : SplitPorts(p.port))
      if (EqualNoCase(used, name)) return Result(ERROR_BUSY);
  }
  return Result(RemovePort(name));
}

BOOL WINAPI AddMonitorW(LPWSTR server, DWORD level, LPBYTE info) {
  if (DWORD e = CheckServer(server)) return Result(e);
  if (level != 2) return Result(ERROR_INVALID_LEVEL);
  if (!info) return Result(ERROR_INVALID_PARAMETER);
  MONITOR_INFO_2W in;
  std::memcpy(&in, info, sizeof(in));
  Monitor m{std::u16string(WideView(in.pName)), std::u16string(WideView(in.pEnvironment)),
            std::u16string(WideView(in.pDLLName))};
  // The environment may be empty; the name and the library may not.
  if (m.name.empty() || m.dll.empty()) return Result(ERROR_INVALID_PARAMETER);
  if (DWORD e = MayChangeDatabase()) return Result(e);
  WriteLock lock;
  if (lock.error()) return Result(lock.error());
  Monitor existing;
  DWORD e = FindMonitor(m.name, &existing);
  if (e == ERROR_SUCCESS) return Result(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
  // Only "unknown monitor" means that the name is free. Another error leaves that open, so nothing
  // is stored.
  if (e != ERROR_UNKNOWN_PRINT_MONITOR) return Result(e);
  return Result(StoreMonitor(m));
}

BOOL WINAPI DeleteMonitorW(LPWSTR server, LPWSTR /*environment*/, LPWSTR monitorName) {
  if (DWORD e = CheckServer(server)) return Result(e);
  if (!monitorName) return Result(ERROR_INVALID_PARAMETER);
  if (DWORD e = MayChangeDatabase()) return Result(e);
  WriteLock lock;
  if (lock.error()) return Result(lock.error());
  Monitor m;
  if (DWORD e = FindMonitor(WideView(monitorName), &m)) return Result(e);
  std::vector<Port> ports;
  if (DWORD e = ListPorts(&ports)) return Result(e);
  // A monitor stays while a port still names it, so a deletion leaves no port with an unknown
  // monitor.
  for (auto& p : ports)
    if (EqualNoCase(p.monitor, m.name)) return Result(ERROR_PRINT_MONITOR_IN_USE);
  return Result(RemoveMonitor(m.name));
}
