/*
 * Serves one simulated printer on a loopback TCP port and writes the address to a file so that
 * clients can find it. An acceptor thread starts a serving thread for each connection, whose first
 * byte picks its use: 'R' for framed PML requests and answers, 'T' for a stream of traps. Both
 * work on the port's Store under its lock. At the end the stop flag, the shared client list and
 * its mutex bring all threads down before the listener closes.
 */
#include <printersim/net_printer.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>

#include <plat/root.h>
#include <printersim/pml.h>
#include <printersim/store.h>

namespace printersim {
namespace {

constexpr int kTrapPollMs = 10;

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the bytes. MSG_NOSIGNAL makes a closed connection an error here
    // instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool ReadAll(int fd, char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd, out + done, size - done, 0);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The length is big-endian and does not count itself: 300 bytes are led by 01 2C.
bool SendFrame(int fd, const std::string& message) {
  if (message.size() > 0xFFFF) return false;
  std::string frame = {char(message.size() >> 8), char(message.size() & 0xFF)};
  return WriteAll(fd, frame + message);
}

}  // namespace

// "usb-1" gives "USB_1". A key maps to itself, so key_ can go through NetAddressFile again.
std::string NetPortKey(std::string_view port) {
  std::string key;
  // Upper case, as the printersim program names a port's store.
  for (char c : port) key += std::isalnum(static_cast<unsigned char>(c)) ? char(std::toupper(static_cast<unsigned char>(c))) : '_';
  return key.empty() ? "_" : key;
}

std::string NetAddressFile(std::string_view port) {
  return plat::root::Folder("ports") + "/" + NetPortKey(port) + ".net";
}

NetPrinter::NetPrinter(std::string_view port) : key_(NetPortKey(port)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then tells which.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return;
  }
  std::ofstream(NetAddressFile(key_)) << "127.0.0.1 " << ntohs(a.sin_port) << "\n";
  // Must be set before the thread starts, as Accept reads it.
  listener_ = fd;
  acceptor_ = std::thread([this] { Accept(); });
}

NetPrinter::~NetPrinter() {
  stop_ = true;
  // Joined first, so that no client or serving thread is added during the steps below.
  if (acceptor_.joinable()) acceptor_.join();
  DropClients();
  for (std::thread& t : servers_)
    if (t.joinable()) t.join();
  if (listener_ >= 0) ::close(listener_);
  std::remove(NetAddressFile(key_).c_str());
}

void NetPrinter::DropClients() {
  std::lock_guard<std::mutex> g(lock_);
  // Shutdown wakes a thread blocked in recv; closing is left to Serve.
  for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
}

void NetPrinter::Accept() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms limit lets the loop notice stop_.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> g(lock_);
    clients_.push_back(fd);
    servers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void NetPrinter::Serve(int fd) {
  char kind = 0;
  if (!ReadAll(fd, &kind, 1)) kind = 0;
  Store store(key_);
  if (kind == 'R') {
    if (!WriteAll(fd, std::string(1, kind))) kind = 0;
    while (kind && !stop_) {
      unsigned char head[2];
      if (!ReadAll(fd, reinterpret_cast<char*>(head), 2)) break;
      std::string request(size_t(head[0] << 8 | head[1]), '\0');
      if (!ReadAll(fd, request.data(), request.size())) break;
      std::string answer;
      if (!request.empty() && IsPmlRequest(request)) {
        // Held for the answer only, not while waiting on the socket.
        Store::Lock lock(store);
        answer = PmlAnswer(store, request);
      }
      if (!answer.empty() && !SendFrame(fd, answer)) break;
    }
  } else if (kind == 'T') {
    // Values as last reported, so only a change is trapped.
    std::map<std::string, std::string> reported;
    auto snapshot = [&](bool send) {
      PmlState s;
      {
        Store::Lock lock(store);
        s = LoadPmlState(store);
      }
      for (const PmlObject& o : s.objects) {
        auto it = reported.find(o.id);
        const bool changed = it == reported.end() || it->second != o.value;
        reported[o.id] = o.value;
        if (send && changed && o.trap && !SendFrame(fd, PmlTrap(o))) return false;
      }
      return true;
    };
    // Taken before the 'T' goes back, so a change made after the client sees it is trapped.
    snapshot(false);
    bool serving = WriteAll(fd, std::string(1, kind));
    while (serving && !stop_) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, kTrapPollMs);
      if (ready > 0) {
        char c;
        if (::recv(fd, &c, 1, 0) <= 0) break;  // the client went away
      }
      if (!snapshot(true)) break;
    }
  }
  ::shutdown(fd, SHUT_RDWR);
  std::lock_guard<std::mutex> g(lock_);
  // Removed and closed under one lock, so DropClients cannot hit a reused descriptor.
  std::erase(clients_, fd);
  ::close(fd);
}

}  // namespace printersim
