// The network half of the simulated printer: the PML object store of a
// network port (ports/<PORT>.sim/pml.state) served on a loopback TCP port,
// which it writes to ports/<PORT>.net as "127.0.0.1 <tcp port>". A client
// opens two connections and says which with its first byte, which the
// printer echoes once it serves the connection: 'R' for requests (GET, SET,
// ENABLE_TRAP, DISABLE_TRAP, each answered as on the parallel port), 'T'
// for traps (a TRAP_REQUEST whenever the value of an object whose trap is
// enabled changes after the echo). Every message goes as a 16-bit
// big-endian length and the PML bytes. Only 127.0.0.1 is ever bound.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <printersim/settings.h>

namespace printersim {

// The file name part of a network port's store and address file.
PRINTERSIM_API std::string NetPortKey(std::string_view port);
PRINTERSIM_API std::string NetAddressFile(std::string_view port);

class PRINTERSIM_API NetPrinter {
 public:
  // Serves the port's store from this process until destroyed; ok() is
  // false when no loopback port could be bound.
  explicit NetPrinter(std::string_view port);
  ~NetPrinter();
  NetPrinter(const NetPrinter&) = delete;
  NetPrinter& operator=(const NetPrinter&) = delete;
  bool ok() const { return listener_ >= 0; }
  // Ends every client's connections, as a printer that is switched off.
  void DropClients();

 private:
  void Accept();
  void Serve(int fd);

  std::string key_;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::mutex lock_;
  std::vector<std::thread> servers_;
  std::vector<int> clients_;
};

}  // namespace printersim
