// Opening a port's backend; the simulated printer comes from a module.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nt/module.h>
#include <plat/text.h>

#include "peers.h"

namespace plat::parport {
namespace {

// Keeps the module loaded while its peer lives.
class ModulePeer : public Peer {
 public:
  // Takes over both the module reference and the peer; OpenPeer builds it only after both were
  // obtained.
  ModulePeer(HMODULE module, Peer* inner) : module_(module), inner_(inner) {}
  ~ModulePeer() override {
    // The peer's destructor is code of the module, so the delete must come before FreeLibrary,
    // which may unload that code.
    delete inner_;
    FreeLibrary(module_);
  }
  DWORD Write(const uint8_t* data, DWORD size, DWORD* taken) override { return inner_->Write(data, size, taken); }
  DWORD Read(uint8_t* buffer, DWORD size, DWORD* got) override { return inner_->Read(buffer, size, got); }
  DWORD DeviceId(std::string* raw) override { return inner_->DeviceId(raw); }
  DWORD SetMode(ModeKind kind, uint8_t mode) override { return inner_->SetMode(kind, mode); }
  DWORD SetAddress(uint8_t address) override { return inner_->SetAddress(address); }
  DWORD Ping() override { return inner_->Ping(); }
  uint16_t Capabilities() override { return inner_->Capabilities(); }
  Modes DefaultModes() override { return inner_->DefaultModes(); }

 private:
  HMODULE module_;
  Peer* inner_;
};

DWORD OpenError(int err) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBUSY: return ERROR_BUSY;
    default: return ERROR_OPEN_FAILED;
  }
}

}  // namespace

DWORD OpenPeer(const PortConfig& config, std::u16string_view port, std::unique_ptr<Peer>* out) {
  switch (config.backend) {
    case BackendKind::File: {
      // Output is added to the end of an existing file, and O_APPEND puts each write there even if
      // another process writes to the same file.
      int fd = ::open(config.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd < 0) return OpenError(errno);
      *out = MakeFilePeer(fd);
      return ERROR_SUCCESS;
    }
    case BackendKind::Device: {
      int fd = ::open(config.path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      // A device that may not be opened for reading is tried again for writing alone, so printing
      // still works; if that fails too, OpenError sees the second errno.
      if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(config.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) return OpenError(errno);
      *out = MakeDevicePeer(fd);
      return ERROR_SUCCESS;
    }
    case BackendKind::Sim: {
      const std::u16string name = ToUtf16(config.module);
      HMODULE m = LoadLibraryW(name.c_str());
      if (!m) return ERROR_FILE_NOT_FOUND;
      auto open = reinterpret_cast<PortPeerOpener>(reinterpret_cast<void*>(GetProcAddress(m, "OpenPortPeer")));
      // A module without the entry point counts as a missing backend, and the reference from
      // LoadLibraryW is given back.
      if (!open) {
        FreeLibrary(m);
        return ERROR_FILE_NOT_FOUND;
      }
      const std::u16string p(port);
      Peer* inner = nullptr;
      DWORD e = open(p.c_str(), &inner);
      // Success without a peer is a failure too, reported as ERROR_GEN_FAILURE. An error may still
      // come with a peer, so it is deleted, which does nothing for null, while the module is
      // loaded.
      if (e || !inner) {
        delete inner;
        FreeLibrary(m);
        return e ? e : ERROR_GEN_FAILURE;
      }
      *out = std::make_unique<ModulePeer>(m, inner);
      return ERROR_SUCCESS;
    }
  }
  // Reached only for a backend value outside the enumeration, as each case returns.
  return ERROR_INVALID_DATA;
}

}  // namespace plat::parport
