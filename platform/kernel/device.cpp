// The device registry and the built-in NUL device.
#include <mutex>
#include <string>
#include <vector>

#include <plat/device.h>
#include <plat/text.h>

namespace plat {

// The base class refuses transfers, and still sets the count so that callers can pass it on
// whatever the result.
DWORD Device::Read(void*, DWORD, DWORD* done) {
  *done = 0;
  return ERROR_INVALID_FUNCTION;
}

DWORD Device::Write(const void*, DWORD, DWORD* done) {
  *done = 0;
  return ERROR_INVALID_FUNCTION;
}

DWORD Device::IoControl(DWORD, const void*, DWORD, void*, DWORD, DWORD* returned) {
  *returned = 0;
  return ERROR_INVALID_FUNCTION;
}

DWORD Device::GetTimeouts(COMMTIMEOUTS*) { return ERROR_NOT_SUPPORTED; }
DWORD Device::SetTimeouts(const COMMTIMEOUTS&) { return ERROR_NOT_SUPPORTED; }
DWORD Device::GetState(DCB*) { return ERROR_INVALID_FUNCTION; }
DWORD Device::SetState(const DCB&) { return ERROR_INVALID_FUNCTION; }
void Device::OnHandle(uint32_t, bool) {}

namespace device {
namespace {

class NulDevice : public Device {
 public:
  DWORD Read(void*, DWORD, DWORD* done) override {
    *done = 0;
    // Success with zero bytes is how end of file looks to a reader.
    return ERROR_SUCCESS;
  }
  // Claims the whole length as written, so a caller that compares counts sees a complete write.
  DWORD Write(const void*, DWORD bytes, DWORD* done) override {
    *done = bytes;
    return ERROR_SUCCESS;
  }
};

struct Entry {
  std::u16string prefix;  // upper case
  Opener opener;
  Duplicator duplicator;
};

struct Registry {
  std::mutex mu;
  std::vector<Entry> entries;

  static Registry& Get() {
    // Never freed, so the registry also outlives the static destructors.
    static auto* r = new Registry;  // areas may register from static initialisers
    return *r;
  }
};

}  // namespace

// Registering a prefix again, in whatever case, replaces its functions in place, so a prefix has
// one entry at most.
void Register(std::u16string_view prefix, Opener opener, Duplicator duplicator) {
  auto& r = Registry::Get();
  std::u16string p = UpperCase(prefix);
  std::lock_guard<std::mutex> lock(r.mu);
  for (auto& e : r.entries)
    if (e.prefix == p) {
      e.opener = std::move(opener);
      e.duplicator = std::move(duplicator);
      return;
    }
  r.entries.push_back(Entry{std::move(p), std::move(opener), std::move(duplicator)});
}

void Unregister(std::u16string_view prefix) {
  auto& r = Registry::Get();
  std::u16string p = UpperCase(prefix);
  std::lock_guard<std::mutex> lock(r.mu);
  std::erase_if(r.entries, [&](const Entry& e) { return e.prefix == p; });
}

// NUL must match as a whole name and is answered before the registry is asked. Otherwise the
// longest registered prefix wins, whatever the order of registration: with "COM" and "COM1"
// present, "com1" goes to the second.
DWORD Open(std::u16string_view name, const OpenRequest& request, std::shared_ptr<Device>* out) {
  const std::u16string n = UpperCase(name);
  if (n == u"NUL") {
    *out = std::make_shared<NulDevice>();
    return ERROR_SUCCESS;
  }
  // The opener is copied out and run after the lock is released, so it may itself call Register or
  // Open without a deadlock.
  Opener opener;
  {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> lock(r.mu);
    size_t best = 0;
    for (const auto& e : r.entries)
      if (e.prefix.size() > best && n.compare(0, e.prefix.size(), e.prefix) == 0) {
        best = e.prefix.size();
        opener = e.opener;
      }
  }
  if (!opener) return ERROR_FILE_NOT_FOUND;
  out->reset();
  DWORD e = opener(n, request, out);
  // Success must come with a device, so an empty result is turned into a failure.
  if (e == ERROR_SUCCESS && !*out) e = ERROR_GEN_FAILURE;
  return e;
}

// Asks the duplicators in turn, again outside the lock. ERROR_INVALID_HANDLE means "not mine" and
// moves on to the next one; another result, good or bad, ends the search.
DWORD DuplicateFrom(uint32_t owner, uint32_t value, std::shared_ptr<Device>* out) {
  std::vector<Duplicator> all;
  {
    auto& r = Registry::Get();
    std::lock_guard<std::mutex> lock(r.mu);
    for (const auto& e : r.entries)
      if (e.duplicator) all.push_back(e.duplicator);
  }
  for (const auto& d : all) {
    out->reset();
    DWORD e = d(owner, value, out);
    if (e != ERROR_INVALID_HANDLE) return (e == ERROR_SUCCESS && !*out) ? DWORD(ERROR_GEN_FAILURE) : e;
  }
  return ERROR_INVALID_HANDLE;
}

}  // namespace device
}  // namespace plat
