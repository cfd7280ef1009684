#include "kernels.h"

#include <algorithm>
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
  // Where the nearest level steps up along the table.
  int k = 0;
  for (int i = 1; i < 1024; ++i)
    if (t.quant[i] != t.quant[i - 1]) {
      t.above[k] = i - 1 - kDiffusionBias;
      t.valueStep[k] = (t.quant[i] >> 8) - (t.quant[i - 1] >> 8);
      t.codeStep[k] = (t.quant[i] & 0xFF) - (t.quant[i - 1] & 0xFF);
      ++k;
    }
  for (; k < 7; ++k) {
    t.above[k] = INT32_MAX;
    t.valueStep[k] = t.codeStep[k] = 0;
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

// Multi-level chains through one loop: each pixel waits on the one before it
// in its own chain (a table look-up and a few adds), so independent chains
// side by side fill the processor's idle time. `count` pixels from `x` on;
// `last` and `pending` carry each chain's state in and out.
template <int N, bool kLeftward>
int DiffuseMultiSpan(const DiffusionRow* rows, const LevelTables* const* tables, int x, int count, int32_t* lastIo,
                     int32_t* pendingIo) {
  constexpr int step = kLeftward ? -1 : 1;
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
    last[k] = lastIo[k];
    pending[k] = pendingIo[k];
  }
  for (int n = 0; n < count; ++n, x += step) {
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
  for (int k = 0; k < N; ++k) {
    lastIo[k] = last[k];
    pendingIo[k] = pending[k];
  }
  return x;
}

// One chain alone, by comparisons rather than the table, which keeps the
// table load off the chain: a pixel waits on the one before it for a shift,
// an add, kSteps parallel compares and a short sum. Eight levels' seven
// compares cost more than the load.
template <int kSteps, bool kLeftward>
void DiffuseOne(const DiffusionRow& row, const LevelTables& t) {
  constexpr int step = kLeftward ? -1 : 1;
  const uint8_t* __restrict tone = row.tone;
  int32_t* __restrict e = row.error + 1;
  uint8_t* __restrict codes = row.codes;
  int32_t above[kSteps], valueStep[kSteps];
  for (int i = 0; i < kSteps; ++i) {
    above[i] = t.above[i];
    valueStep[i] = t.valueStep[i];
  }
  int32_t last = 0, pending = 0;
  int x = kLeftward ? row.width - 1 : 0;
  for (int n = 0; n < row.width; ++n, x += step) {
    const int32_t v0 = tone[x];
    // base16 is 16 t + 8, far out of range for tones 0 and 255.
    const int32_t v = (t.base16[v0] + e[x] + 7 * last) >> 4;
    int32_t part[kSteps];
    for (int i = 0; i < kSteps; ++i) part[i] = v > above[i] ? valueStep[i] : 0;
    for (int span = 1; span < kSteps; span *= 2)
      for (int i = 0; i + span < kSteps; i += 2 * span) part[i] += part[i + span];
    const int32_t err = (v - part[0]) & t.keep[v0];
    codes[x] = static_cast<uint8_t>(t.quant[part[0] + kDiffusionBias]);
    e[x - step] = pending + 3 * err;
    pending = 5 * err + last;
    last = err;
  }
  e[x - step] = pending;
}

template <bool kLeftward>
void DiffuseOneOf(const DiffusionRow& row, const LevelTables& t) {
  switch (t.levels) {
    case 2: DiffuseOne<1, kLeftward>(row, t); break;
    case 3: DiffuseOne<2, kLeftward>(row, t); break;
    default: DiffuseOne<3, kLeftward>(row, t); break;
  }
}

// The pixels of up to four chains from `x` on, then the last error slot.
template <bool kLeftward>
void FinishChains(const DiffusionRow* rows, const LevelTables* const* tables, int count, int x, int pixels,
                  int32_t* last, int32_t* pending) {
  constexpr int step = kLeftward ? -1 : 1;
  int end = x;
  switch (count) {
    case 4: end = DiffuseMultiSpan<4, kLeftward>(rows, tables, x, pixels, last, pending); break;
    case 3: end = DiffuseMultiSpan<3, kLeftward>(rows, tables, x, pixels, last, pending); break;
    case 2: end = DiffuseMultiSpan<2, kLeftward>(rows, tables, x, pixels, last, pending); break;
    default: end = DiffuseMultiSpan<1, kLeftward>(rows, tables, x, pixels, last, pending); break;
  }
  for (int k = 0; k < count; ++k) rows[k].error[1 + end - step] = pending[k];
}

#if defined(__SSE2__)

inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), cd0 = _mm_unpacklo_epi32(c, d);
  const __m128i ab1 = _mm_unpackhi_epi32(a, b), cd1 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab0, cd0);
  b = _mm_unpackhi_epi64(ab0, cd0);
  c = _mm_unpacklo_epi64(ab1, cd1);
  d = _mm_unpackhi_epi64(ab1, cd1);
}

// Bytes in groups of four [p, r, q, s] to [p0 q0 r0 s0, p1 q1 r1 s1, ...].
inline __m128i TransposeBytes(__m128i v) {
  const __m128i x = _mm_unpacklo_epi8(v, _mm_srli_si128(v, 8));
  return _mm_unpacklo_epi16(x, _mm_srli_si128(x, 8));
}

// The steps of every entry that `v` is above, added up as a tree.
template <int kSteps>
inline __m128i Sum(__m128i v, const __m128i* above, const __m128i* steps) {
  __m128i part[kSteps];
  for (int i = 0; i < kSteps; ++i) part[i] = _mm_and_si128(_mm_cmpgt_epi32(v, above[i]), steps[i]);
  for (int span = 1; span < kSteps; span *= 2)
    for (int i = 0; i + span < kSteps; i += 2 * span) part[i] = _mm_add_epi32(part[i], part[i + span]);
  return part[0];
}

// Up to four chains of one width in the lanes of one vector, one chain per
// lane, four pixels at a time: the rows are read and written in blocks of
// four pixels, turned to lanes on the way in and back on the way out. A lane
// quantises by comparing against its table's `above` entries (kSteps of
// them, the most any lane needs), which the tables derive from `quant`, so a
// lane gives exactly what the table gives. Tones 0 and 255 are pushed far
// past every entry and their error dropped.
template <int kSteps, bool kLeftward>
void DiffuseLanes(const DiffusionRow* rows, const LevelTables* const* tables, int count) {
  const int width = rows[0].width;
  // Lanes past `count` repeat the first row: they compute and store exactly
  // what it does.
  const uint8_t* tone[4];
  int32_t* e[4];
  uint8_t* codes[4];
  const LevelTables* t[4];
  for (int k = 0; k < 4; ++k) {
    const int r = k < count ? k : 0;
    tone[k] = rows[r].tone;
    e[k] = rows[r].error + 1;
    codes[k] = rows[r].codes;
    t[k] = tables[r];
  }
  __m128i above[kSteps], valueStep[kSteps], codeStep[kSteps];
  for (int i = 0; i < kSteps; ++i) {
    above[i] = _mm_setr_epi32(t[0]->above[i], t[1]->above[i], t[2]->above[i], t[3]->above[i]);
    valueStep[i] = _mm_setr_epi32(t[0]->valueStep[i], t[1]->valueStep[i], t[2]->valueStep[i], t[3]->valueStep[i]);
    codeStep[i] = _mm_setr_epi32(t[0]->codeStep[i], t[1]->codeStep[i], t[2]->codeStep[i], t[3]->codeStep[i]);
  }
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(255), eight = _mm_set1_epi32(8);
  __m128i last = zero, pending = zero;
  const int blocks = width / 4;
  for (int b = 0; b < blocks; ++b) {
    const int x0 = kLeftward ? width - 4 - 4 * b : 4 * b;  // the block's leftmost pixel
    // Lanes in the order 0, 2, 1, 3 come out of the byte transpose as 0 .. 3.
    const __m128i toneBytes =
        TransposeBytes(_mm_unpacklo_epi64(_mm_unpacklo_epi32(Load4(tone[0] + x0), Load4(tone[2] + x0)),
                                          _mm_unpacklo_epi32(Load4(tone[1] + x0), Load4(tone[3] + x0))));
    const __m128i lo = _mm_unpacklo_epi8(toneBytes, zero), hi = _mm_unpackhi_epi8(toneBytes, zero);
    const __m128i tones[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                              _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
    __m128i above0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[0] + x0));
    __m128i above1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[1] + x0));
    __m128i above2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[2] + x0));
    __m128i above3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e[3] + x0));
    Transpose4(above0, above1, above2, above3);
    const __m128i fromAbove[4] = {above0, above1, above2, above3};
    // Off the chain first: 16 t + 8 + the row above's share, 2^20 lower for
    // white and higher for full ink, whose error is dropped.
    __m128i base[4], exact[4];
    for (int c = 0; c < 4; ++c) {
      const __m128i white = _mm_cmpeq_epi32(tones[c], zero), black = _mm_cmpeq_epi32(tones[c], full);
      exact[c] = _mm_or_si128(white, black);
      base[c] = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(tones[c], 4), eight),
                              _mm_add_epi32(fromAbove[c], _mm_slli_epi32(_mm_sub_epi32(white, black), 20)));
    }
    // Per pixel of the block: the error slot behind it, and the value it
    // prints (v for tones 0 and 255, far past the top level or below level 0).
    __m128i left[4], value[4];
    for (int n = 0; n < 4; ++n) {
      const int c = kLeftward ? 3 - n : n;
      // + 7 e(x - step) as (base - last) + 8 last, two steps on the chain.
      const __m128i v = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(base[c], last), _mm_slli_epi32(last, 3)), 4);
      const __m128i err = _mm_andnot_si128(exact[c], _mm_sub_epi32(v, Sum<kSteps>(v, above, valueStep)));
      left[c] = _mm_add_epi32(pending, _mm_add_epi32(err, _mm_slli_epi32(err, 1)));
      pending = _mm_add_epi32(last, _mm_add_epi32(err, _mm_slli_epi32(err, 2)));
      last = err;
      value[c] = _mm_sub_epi32(v, err);
    }
    // A level's value lies between the entries around it, so the entries
    // give its code.
    __m128i level[4];
    for (int c = 0; c < 4; ++c) level[c] = Sum<kSteps>(value[c], above, codeStep);
    // Slot x - step of every pixel x of the block.
    Transpose4(left[0], left[1], left[2], left[3]);
    const int slot = kLeftward ? x0 + 1 : x0 - 1;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e[0] + slot), left[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e[1] + slot), left[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e[2] + slot), left[2]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e[3] + slot), left[3]);
    // Pixels in the order 0, 2, 1, 3 come out as lane after lane.
    const __m128i bytes = TransposeBytes(_mm_packus_epi16(_mm_packs_epi32(level[0], level[2]),
                                                          _mm_packs_epi32(level[1], level[3])));
    int32_t four[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(four), bytes);
    for (int k = 0; k < 4; ++k) std::memcpy(codes[k] + x0, &four[k], 4);
  }
  int32_t lastOf[4], pendingOf[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lastOf), last);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pendingOf), pending);
  const int x = kLeftward ? width - 1 - 4 * blocks : 4 * blocks;
  FinishChains<kLeftward>(rows, tables, count, x, width - 4 * blocks, lastOf, pendingOf);
}

template <bool kLeftward>
void DiffuseLanesOf(const DiffusionRow* rows, const LevelTables* const* tables, int count) {
  int levels = 2;
  for (int k = 0; k < count; ++k) levels = std::max(levels, tables[k]->levels);
  switch (levels) {
    case 2: DiffuseLanes<1, kLeftward>(rows, tables, count); break;
    case 3: DiffuseLanes<2, kLeftward>(rows, tables, count); break;
    default: DiffuseLanes<3, kLeftward>(rows, tables, count); break;
  }
}

#endif

template <bool kLeftward>
void DiffuseMultiGroupIn(const DiffusionRow* rows, const LevelTables* const* tables, int count) {
  while (count > 0) {
    const int n = count >= 4 ? 4 : count;
#if defined(__SSE2__)
    // Lanes pay off from three rows on; eight levels need more comparisons
    // than the lanes save.
    int most = 2;
    for (int k = 0; k < n; ++k) most = std::max(most, tables[k]->levels);
    if (most <= 4 && n >= 3) {
      DiffuseLanesOf<kLeftward>(rows, tables, n);
      rows += n;
      tables += n;
      count -= n;
      continue;
    }
#endif
    if (n == 1 && most <= 4) {
      DiffuseOneOf<kLeftward>(rows[0], *tables[0]);
    } else if (n == 2 && most == 2) {
      DiffuseTwoPair(rows[0], rows[1], kLeftward, *tables[0]);  // two-level tables are all alike
    } else {
      int32_t last[4] = {}, pending[4] = {};
      FinishChains<kLeftward>(rows, tables, n, kLeftward ? rows[0].width - 1 : 0, rows[0].width, last, pending);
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
