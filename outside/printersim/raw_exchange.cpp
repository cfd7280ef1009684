// The printer stream sink.
#include <printersim/exchange.h>

namespace printersim {
namespace {

// Keeps no state: host bytes go unchanged to the end of received.bin, and reads take from the
// front of the tohost.bin queue.
class RawExchange : public Exchange {
 public:
  void FromHost(const Store& store, const uint8_t* data, size_t size) override { store.AppendReceived(data, size); }
  std::string ToHost(const Store& store, size_t max) override { return store.TakeToHost(max); }
};

}  // namespace

std::unique_ptr<Exchange> MakeRawExchange() { return std::make_unique<RawExchange>(); }

}  // namespace printersim
