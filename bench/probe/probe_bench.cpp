// The probes against the walk of /proc/self/maps they replaced, kept here as
// the baseline, on ranges of the sizes the callers ask about.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <nt/kernel.h>

namespace {

// True when [start, start + bytes) is mapped with `perm` throughout.
bool MapsCover(uintptr_t start, uintptr_t bytes, char perm) {
  std::string maps;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) maps.append(buf, size_t(n));
  close(fd);
  uintptr_t at = start, end = start + bytes;
  for (const char* p = maps.c_str(); *p;) {
    char* q = nullptr;
    uintptr_t lo = std::strtoull(p, &q, 16);
    uintptr_t hi = std::strtoull(q + 1, &q, 16);
    if (lo > at) return false;
    if (hi > at) {
      if (q[1 + (perm == 'w' ? 1 : 0)] != perm) return false;
      at = hi;
      if (at >= end) return true;
    }
    const char* nl = std::strchr(q, '\n');
    if (!nl) break;
    p = nl + 1;
  }
  return false;
}

// A private mapping outside the process heap, as the callers' buffers are.
struct Buffer {
  explicit Buffer(size_t bytes)
      : size(bytes),
        data(static_cast<char*>(
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
    std::memset(data, 1, bytes);
  }
  ~Buffer() { munmap(data, size); }
  size_t size;
  char* data;
};

void BM_MapsRead(benchmark::State& state) {
  Buffer b(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(MapsCover(uintptr_t(b.data), b.size, 'r'));
}

void BM_MapsWrite(benchmark::State& state) {
  Buffer b(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(MapsCover(uintptr_t(b.data), b.size, 'w'));
}

void BM_IsBadReadPtr(benchmark::State& state) {
  Buffer b(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(IsBadReadPtr(b.data, b.size));
}

void BM_IsBadWritePtr(benchmark::State& state) {
  Buffer b(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(IsBadWritePtr(b.data, b.size));
}

void BM_IsBadReadPtrUnmapped(benchmark::State& state) {
  auto* p = static_cast<char*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  munmap(p, 4096);
  for (auto _ : state) benchmark::DoNotOptimize(IsBadReadPtr(p, 16));
}

// A device context's size in a fixed local block, answered from the block
// table: what a drawing call's first probe asks.
void BM_IsBadReadPtrLocalBlock(benchmark::State& state) {
  void* block = LocalAlloc(LPTR, 8192);
  for (auto _ : state) benchmark::DoNotOptimize(IsBadReadPtr(block, 8192));
  LocalFree(block);
}

// 16 bytes (an object header), a 4 KiB row, a 1 MiB band.
BENCHMARK(BM_MapsRead)->Arg(16)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_MapsWrite)->Arg(16)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_IsBadReadPtr)->Arg(16)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_IsBadWritePtr)->Arg(16)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_IsBadReadPtrUnmapped);
BENCHMARK(BM_IsBadReadPtrLocalBlock);

}  // namespace
