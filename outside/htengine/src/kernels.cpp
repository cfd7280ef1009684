#include "kernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace htengine {
namespace {

struct BitReverse {
  uint8_t table[256];
  constexpr BitReverse() : table() {
    for (int v = 0; v < 256; ++v) {
      int r = 0;
      for (int b = 0; b < 8; ++b)
        if (v & (1 << b)) r |= 0x80 >> b;
      table[v] = static_cast<uint8_t>(r);
    }
  }
};
constexpr BitReverse kReverse;

// Pixels x (a multiple of 8) to width one byte at a time, bit(i) of pixel i.
template <typename Bit>
void PackRest(int x, int width, uint8_t* out, Bit bit) {
  for (; x < width; x += 8) {
    int byte = 0;
    const int n = width - x < 8 ? width - x : 8;
    for (int i = 0; i < n; ++i) byte |= bit(x + i) << (7 - i);
    out[x >> 3] = static_cast<uint8_t>(byte);
  }
}

}  // namespace

void MakeLevelTables(int levels, LevelTables& t) {
  t.levels = levels;
  const int top = levels - 1;
  for (int l = 0; l < levels; ++l) t.code[l] = static_cast<uint8_t>(l);
  if (levels == 3) t.code[2] = 3;
  for (int v = 0; v < 256; ++v) {
    const int scaled = v * top;  // 0 .. 255 * top
    t.base[v] = static_cast<uint8_t>(scaled / 255);
    t.frac[v] = static_cast<uint8_t>(scaled % 255);
    if (levels == 2) t.frac[v] = static_cast<uint8_t>(v);  // 255 > every threshold
    t.keep[v] = (v == 0 || v == 255) ? 0 : -1;
    t.base16[v] = v == 0 ? -(1 << 20) : v == 255 ? (1 << 20) : 16 * v + 8;
  }
  if (levels == 2) {
    for (int v = 0; v < 256; ++v) t.base[v] = 0;
  }
  for (int i = 0; i < 1024; ++i) {
    const int v = i - kDiffusionBias;
    int level = (v * top * 2 + 255) / 510;  // nearest level, v >= 0
    if (v < 0) level = 0;
    if (level > top) level = top;
    const int value = (level * 255 + top / 2) / top;
    t.quant[i] = (value << 8) | t.code[level];
  }
}

void ThresholdTwo(const uint8_t* tone, const uint8_t* threshold, int width, uint8_t* codes) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8(1);
  for (; x + 16 <= width; x += 16) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tone + x));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + (x & 63)));
    // t > h exactly when t - h (saturating) is not zero.
    const __m128i d = _mm_subs_epu8(t, h);
    const __m128i zero = _mm_cmpeq_epi8(d, _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + x), _mm_andnot_si128(zero, one));
  }
#endif
  for (; x < width; ++x) codes[x] = tone[x] > threshold[x & 63] ? 1 : 0;
}

void ThresholdTwoPacked(const uint8_t* tone, const uint8_t* threshold, int width, uint8_t* out) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tone + x));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + (x & 63)));
    const __m128i blank = _mm_cmpeq_epi8(_mm_subs_epu8(t, h), _mm_setzero_si128());
    const int mask = ~_mm_movemask_epi8(blank);
    out[x >> 3] = kReverse.table[mask & 0xFF];
    out[(x >> 3) + 1] = kReverse.table[(mask >> 8) & 0xFF];
  }
#endif
  PackRest(x, width, out, [&](int i) { return tone[i] > threshold[i & 63] ? 1 : 0; });
}

void ThresholdMulti(const uint8_t* tone, const uint8_t* threshold, int width, const LevelTables& t, uint8_t* codes) {
  int x = 0;
#if defined(__SSE2__)
  // The tables' arithmetic in 16-bit lanes: s = t (L - 1), base = s / 255
  // (as (s + (s >> 8) + 1) >> 8, exact for s < 65535), frac = s - 255 base.
  const __m128i top = _mm_set1_epi16(static_cast<int16_t>(t.levels - 1));
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), two = _mm_set1_epi8(2);
  const bool three = t.levels == 3;
  auto levels = [&](__m128i v, __m128i h) {
    const __m128i s = _mm_mullo_epi16(v, top);
    const __m128i base = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(s, _mm_srli_epi16(s, 8)), one), 8);
    const __m128i frac = _mm_add_epi16(_mm_sub_epi16(s, _mm_slli_epi16(base, 8)), base);
    return _mm_sub_epi16(base, _mm_cmpgt_epi16(frac, h));
  };
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tone + x));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(threshold + (x & 63)));
    __m128i level = _mm_packus_epi16(levels(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(h, zero)),
                                     levels(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(h, zero)));
    // Three levels: level 2 is code 3.
    if (three) level = _mm_sub_epi8(level, _mm_cmpeq_epi8(level, two));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + x), level);
  }
#endif
  for (; x < width; ++x) {
    const uint8_t v = tone[x];
    const int level = t.base[v] + (t.frac[v] > threshold[x & 63] ? 1 : 0);
    codes[x] = t.code[level];
  }
}

// The error kept for the next row is built a pixel behind: slot x - step gets
// 3 e(x) on top of the 5 e(x - step) + e(x - 2 step) it already has.
//
// Two levels: with u = 16 t + 8 + (the row above's share) + 7 e(x - step),
// the pixel prints when u >= 2048 and leaves e = (u >> 4) - 255 when it does,
// u >> 4 when not. Only 7 e, one add, one compare and a select lie on the
// chain from pixel to pixel. Tones 0 and 255 take a base far outside the
// range of u, so they print exactly, and keep[] drops their error.
// One pixel of a chain: `last` is the error of the pixel before it in the
// direction of travel, `pending` the 5 e + e share already gathered for the
// slot behind it.
#define HTENGINE_DIFFUSE_PIXEL(tone, e, codes, last, pending)                 \
  {                                                                           \
    const int32_t v0 = tone[x];                                               \
    const int32_t u = base[v0] + e[x] + 7 * last;                             \
    const int32_t on = u >= 2048;                                             \
    const int32_t err = ((u >> 4) - (on ? 255 : 0)) & keep[v0];               \
    codes[x] = static_cast<uint8_t>(on);                                      \
    e[x - step] = pending + 3 * err;                                          \
    pending = 5 * err + last;                                                 \
    last = err;                                                               \
  }

namespace {

// `count` pixels of one chain from pixel `x` on.
template <bool kLeftward>
int DiffuseSpan(const uint8_t* __restrict tone, int32_t* __restrict e, uint8_t* __restrict codes, int x, int count,
                int32_t& lastOut, int32_t& pendingOut, const LevelTables& t) {
  constexpr int step = kLeftward ? -1 : 1;
  const int32_t* keep = t.keep;
  const int32_t* base = t.base16;
  int32_t last = lastOut, pending = pendingOut;
  for (int n = 0; n < count; ++n, x += step) HTENGINE_DIFFUSE_PIXEL(tone, e, codes, last, pending)
  lastOut = last;
  pendingOut = pending;
  return x;
}

// The same on two chains at once: the processor overlaps their steps.
template <bool kLeftward>
int DiffuseSpanPair(const uint8_t* __restrict toneA, int32_t* __restrict eA, uint8_t* __restrict codesA,
                    const uint8_t* __restrict toneB, int32_t* __restrict eB, uint8_t* __restrict codesB, int x,
                    int count, int32_t* state, const LevelTables& t) {
  constexpr int step = kLeftward ? -1 : 1;
  const int32_t* keep = t.keep;
  const int32_t* base = t.base16;
  int32_t lastA = state[0], pendingA = state[1], lastB = state[2], pendingB = state[3];
  for (int n = 0; n < count; ++n, x += step) {
    HTENGINE_DIFFUSE_PIXEL(toneA, eA, codesA, lastA, pendingA)
    HTENGINE_DIFFUSE_PIXEL(toneB, eB, codesB, lastB, pendingB)
  }
  state[0] = lastA;
  state[1] = pendingA;
  state[2] = lastB;
  state[3] = pendingB;
  return x;
}

template <bool kLeftward>
void DiffuseTwoRow(const uint8_t* tone, int32_t* e, int width, const LevelTables& t, uint8_t* codes) {
  constexpr int step = kLeftward ? -1 : 1;
  int32_t last = 0, pending = 0;
  const int x = DiffuseSpan<kLeftward>(tone, e, codes, kLeftward ? width - 1 : 0, width, last, pending, t);
  e[x - step] = pending;
}

// Rightward the two run together over the shorter width and the longer goes
// on alone; leftward the longer starts alone until both are at the shorter
// width.
template <bool kLeftward>
void DiffuseTwoRowPair(const DiffusionRow& a, const DiffusionRow& b, const LevelTables& t) {
  const bool aLonger = a.width >= b.width;
  const DiffusionRow& longer = aLonger ? a : b;
  const DiffusionRow& shorter = aLonger ? b : a;
  int32_t* el = longer.error + 1;
  int32_t* es = shorter.error + 1;
  int32_t state[4] = {0, 0, 0, 0};  // longer's last, pending; shorter's last, pending
  const int common = shorter.width, rest = longer.width - shorter.width;
  if (kLeftward) {
    int x = DiffuseSpan<true>(longer.tone, el, longer.codes, longer.width - 1, rest, state[0], state[1], t);
    x = DiffuseSpanPair<true>(longer.tone, el, longer.codes, shorter.tone, es, shorter.codes, x, common, state, t);
    el[x + 1] = state[1];
    es[x + 1] = state[3];
  } else {
    int x = DiffuseSpanPair<false>(longer.tone, el, longer.codes, shorter.tone, es, shorter.codes, 0, common, state, t);
    es[x - 1] = state[3];
    x = DiffuseSpan<false>(longer.tone, el, longer.codes, x, rest, state[0], state[1], t);
    el[x - 1] = state[1];
  }
}

}  // namespace

#undef HTENGINE_DIFFUSE_PIXEL

void DiffuseTwo(const uint8_t* tone, int32_t* error, int width, bool leftward, const LevelTables& t,
                uint8_t* codes) {
  if (leftward)
    DiffuseTwoRow<true>(tone, error + 1, width, t, codes);
  else
    DiffuseTwoRow<false>(tone, error + 1, width, t, codes);
}

void DiffuseTwoPair(const DiffusionRow& a, const DiffusionRow& b, bool leftward, const LevelTables& t) {
  if (leftward)
    DiffuseTwoRowPair<true>(a, b, t);
  else
    DiffuseTwoRowPair<false>(a, b, t);
}

namespace {

// Up to four multi-level chains of one width through one loop: each pixel
// waits on the one before it in its own chain (a table look-up and a few
// adds), so independent chains side by side fill the processor's idle time.
template <int N, bool kLeftward>
void DiffuseMultiChains(const DiffusionRow* rows, const LevelTables* const* tables) {
  constexpr int step = kLeftward ? -1 : 1;
  const int width = rows[0].width;
  const uint8_t* __restrict tone[N];
  int32_t* __restrict e[N];
  uint8_t* __restrict codes[N];
  const int32_t* keep[N];
  const int32_t* quant[N];
  int32_t last[N], pending[N];
  for (int k = 0; k < N; ++k) {
    tone[k] = rows[k].tone;
    e[k] = rows[k].error + 1;
    codes[k] = rows[k].codes;
    keep[k] = tables[k]->keep;
    quant[k] = tables[k]->quant;
    last[k] = pending[k] = 0;
  }
  int x = kLeftward ? width - 1 : 0;
  for (int n = 0; n < width; ++n, x += step) {
    for (int k = 0; k < N; ++k) {
      const int32_t v0 = tone[k][x];
      const int32_t v = v0 + (((e[k][x] + 7 * last[k] + 8) >> 4) & keep[k][v0]);
      const int32_t q = quant[k][(v + kDiffusionBias) & 1023];
      const int32_t err = v - (q >> 8);
      codes[k][x] = static_cast<uint8_t>(q);
      e[k][x - step] = pending[k] + 3 * err;
      pending[k] = 5 * err + last[k];
      last[k] = err;
    }
  }
  for (int k = 0; k < N; ++k) e[k][x - step] = pending[k];
}

template <bool kLeftward>
void DiffuseMultiGroupIn(const DiffusionRow* rows, const LevelTables* const* tables, int count) {
  while (count > 0) {
    const int n = count >= 4 ? 4 : count == 3 ? 3 : count;
    switch (n) {
      case 4: DiffuseMultiChains<4, kLeftward>(rows, tables); break;
      case 3: DiffuseMultiChains<3, kLeftward>(rows, tables); break;
      case 2: DiffuseMultiChains<2, kLeftward>(rows, tables); break;
      default: DiffuseMultiChains<1, kLeftward>(rows, tables); break;
    }
    rows += n;
    tables += n;
    count -= n;
  }
}

}  // namespace

void DiffuseMultiGroup(const DiffusionRow* rows, const LevelTables* const* tables, int count, bool leftward) {
  if (leftward)
    DiffuseMultiGroupIn<true>(rows, tables, count);
  else
    DiffuseMultiGroupIn<false>(rows, tables, count);
}

void PackBitRow(const uint8_t* codes, int width, int bit, uint8_t* out) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + x));
    // Shifting 16-bit lanes moves bit `bit` of every byte to the byte's top.
    const int mask = _mm_movemask_epi8(_mm_slli_epi16(v, 7 - bit));
    out[x >> 3] = kReverse.table[mask & 0xFF];
    out[(x >> 3) + 1] = kReverse.table[(mask >> 8) & 0xFF];
  }
#endif
  PackRest(x, width, out, [&](int i) { return (codes[i] >> bit) & 1; });
}

void InkRange(const uint8_t* row, int bytes, uint16_t& first, uint16_t& length) {
  int lo = 0;
  while (lo + 8 <= bytes) {
    uint64_t w;
    std::memcpy(&w, row + lo, 8);
    if (w) break;
    lo += 8;
  }
  while (lo < bytes && row[lo] == 0) ++lo;
  if (lo == bytes) {
    first = 0;
    length = 0;
    return;
  }
  int hi = bytes;
  while (hi - 8 >= lo) {
    uint64_t w;
    std::memcpy(&w, row + hi - 8, 8);
    if (w) break;
    hi -= 8;
  }
  while (row[hi - 1] == 0) --hi;
  first = static_cast<uint16_t>(lo);
  length = static_cast<uint16_t>(hi - lo);
}

void RepeatPixels(const uint8_t* ink, int sourceWidth, int factor, uint8_t* tone) {
  int x = 0;
#if defined(__SSE2__)
  if (factor == 2) {
    for (; x < sourceWidth; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ink + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tone + 2 * x), _mm_unpacklo_epi8(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tone + 2 * x + 16), _mm_unpackhi_epi8(v, v));
    }
    return;
  }
#endif
  for (; x < sourceWidth; ++x)
    for (int k = 0; k < factor; ++k) tone[x * factor + k] = ink[x];
}

void ExpandTones(const uint8_t* ink, int sourceWidth, const uint8_t* table, int factor, uint8_t* tone) {
  switch (factor) {
    case 1:
      for (int x = 0; x < sourceWidth; ++x) tone[x] = table[ink[x]];
      break;
    case 2:
      for (int x = 0; x < sourceWidth; ++x) tone[2 * x] = tone[2 * x + 1] = table[ink[x]];
      break;
    default:
      for (int x = 0; x < sourceWidth; ++x) {
        const uint8_t v = table[ink[x]];
        for (int k = 0; k < factor; ++k) tone[x * factor + k] = v;
      }
      break;
  }
}

void MapTones(const uint8_t* ink, const uint32_t* map, int width, const uint8_t* table, uint8_t* tone) {
  for (int x = 0; x < width; ++x) tone[x] = table[ink[map[x]]];
}

}  // namespace htengine
