// A pool block's round trip, as the driver makes one for every brush and pen
// it realises: NewBlockPtrA (zero-filled, locked) and DeleteBlockPtr. The
// pool holds older blocks too, as the drawing pool does while a band records.
#include <benchmark/benchmark.h>

#include <vector>

#include "csmemblk.h"

namespace {

void BM_PoolBlockRoundTrip(benchmark::State& state) {
  const int older = int(state.range(0));
  CSMemCollection pool;
  std::vector<unsigned char*> kept(older);
  for (unsigned char*& p : kept) pool.NewBlockPtrA(64, CSMemNewBlkZero, &p, nullptr, 0);
  for (auto _ : state) {
    unsigned char* p = nullptr;
    if (pool.NewBlockPtrA(40, CSMemNewBlkZero, &p, nullptr, 0) != 0) {
      state.SkipWithError("allocation failed");
      break;
    }
    benchmark::DoNotOptimize(p);
    pool.DeleteBlockPtr(p);
  }
  for (unsigned char* p : kept) pool.DeleteBlockPtr(p);
}
BENCHMARK(BM_PoolBlockRoundTrip)->Arg(0)->Arg(1000);

// Blocks freed in the order they were made (oldest first), the order of a
// band's recording released at its end.
void BM_PoolBlocksOldestFirst(benchmark::State& state) {
  const int n = int(state.range(0));
  CSMemCollection pool;
  std::vector<unsigned char*> blocks(n);
  for (auto _ : state) {
    for (unsigned char*& p : blocks) pool.NewBlockPtrA(40, 0, &p, nullptr, 0);
    for (unsigned char* p : blocks) pool.DeleteBlockPtr(p);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PoolBlocksOldestFirst)->Arg(100);

void BM_ListInsertDelete(benchmark::State& state) {
  CSList list;
  int item = 0;
  for (auto _ : state) {
    CSListIterator at(list);
    list.Insert(at, &item);
    at.Head();
    list.Delete(at);
  }
}
BENCHMARK(BM_ListInsertDelete);

}  // namespace
