// wvsprintf: the kernel's small formatter (no floating point, 1024
// characters at most).
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

#include <nt/strings.h>
#include <plat/text.h>

namespace {

// One place is held back for the terminator.
constexpr size_t kMaxChars = WSPRINTF_LIMIT - 1;

// Default, Short and Long also choose the width of string and character arguments, while for
// numbers only Short and Int64 make a difference.
enum class Size { Default, Short, Long, Int64 };

struct Spec {
  bool left = false, alternate = false, zero = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  Size size = Size::Default;
};

// Output of one width, cut at the limit.
template <typename Ch>
class Sink {
 public:
  // The buffer must have room for kMaxChars characters and the terminator, as no size is passed
  // in.
  explicit Sink(Ch* out) : out_(out) {}
  void Put(Ch c) {
    // Characters past the limit are dropped silently, so n_ never exceeds kMaxChars and Finish
    // always has room for its terminator.
    if (n_ < kMaxChars) out_[n_++] = c;
  }
  void Repeat(Ch c, size_t count) {
    for (size_t i = 0; i < count; ++i) Put(c);
  }
  void Append(std::basic_string_view<Ch> s) {
    for (Ch c : s) Put(c);
  }
  int Finish() {
    out_[n_] = 0;
    return int(n_);
  }

 private:
  Ch* out_;
  size_t n_ = 0;
};

// Text of a narrow or wide argument in the output's width.
std::string InWidth(std::u16string_view s, char) { return plat::WideToAnsi(s); }
// The unnamed second parameter carries no data. Callers pass Ch() so that overload resolution
// picks the result type matching the output.
std::u16string InWidth(std::string_view s, char16_t) { return plat::AnsiToWide(s); }
std::string InWidth(std::string_view s, char) { return std::string(s); }
std::u16string InWidth(std::u16string_view s, char16_t) { return std::u16string(s); }

template <typename Ch>
void Padded(Sink<Ch>& out, const Spec& spec, std::basic_string_view<Ch> body) {
  // The width is a minimum: a longer body is printed whole, and the guard keeps the unsigned
  // subtraction from wrapping.
  size_t pad = spec.width > body.size() ? spec.width - body.size() : 0;
  if (!spec.left) out.Repeat(Ch(' '), pad);
  out.Append(body);
  if (spec.left) out.Repeat(Ch(' '), pad);
}

template <typename Ch>
void Number(Sink<Ch>& out, const Spec& spec, uint64_t magnitude, bool negative, unsigned base, bool upper,
            bool prefix) {
  // The longest number is a 64-bit decimal of 20 digits, so 24 places suffice. Digits are stored
  // lowest first and printed backwards at the end.
  Ch digits[24];
  size_t n = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // The loop body runs once even for 0, so zero prints one digit whatever the precision.
  do {
    digits[n++] = Ch(set[magnitude % base]);
    magnitude /= base;
  } while (magnitude);
  size_t minDigits = spec.hasPrecision ? spec.precision : 1;
  size_t zeros = minDigits > n ? minDigits - n : 0;
  std::basic_string<Ch> head;
  if (negative) head += Ch('-');
  if (prefix) {
    head += Ch('0');
    head += Ch(upper ? 'X' : 'x');
  }
  size_t body = head.size() + zeros + n;
  // Zero padding goes between the sign or prefix and the digits: -42 with "%06d" has a body of 3,
  // gains 3 zeros and prints "-00042". Left alignment or a precision turns it off, and blanks fill
  // the width instead.
  if (spec.zero && !spec.left && !spec.hasPrecision && spec.width > body) {
    zeros += spec.width - body;
    body = spec.width;
  }
  size_t pad = spec.width > body ? spec.width - body : 0;
  if (!spec.left) out.Repeat(Ch(' '), pad);
  out.Append(head);
  out.Repeat(Ch('0'), zeros);
  while (n) out.Put(digits[--n]);
  if (spec.left) out.Repeat(Ch(' '), pad);
}

template <typename Ch>
int Format(Ch* buffer, const Ch* f, va_list args) {
  Sink<Ch> out(buffer);
  while (*f) {
    if (*f != Ch('%')) {
      out.Put(*f++);
      continue;
    }
    ++f;
    Spec spec;
    for (;; ++f) {
      if (*f == Ch('-'))
        spec.left = true;
      else if (*f == Ch('#'))
        spec.alternate = true;
      else if (*f == Ch('0'))
        spec.zero = true;
      else
        break;
    }
    // Nothing longer than the limit can show, so larger numbers stop there.
    auto digits = [&f](size_t* value) {
      // Clamping after each digit also keeps a long run of digits from overflowing the value.
      for (; *f >= Ch('0') && *f <= Ch('9'); ++f) *value = std::min(kMaxChars, *value * 10 + size_t(*f - Ch('0')));
    };
    digits(&spec.width);
    if (*f == Ch('.')) {
      spec.hasPrecision = true;
      ++f;
      digits(&spec.precision);
    }
    if (*f == Ch('h')) {
      spec.size = Size::Short;
      ++f;
    } else if (*f == Ch('l') || *f == Ch('w')) {  // "%ws": a wide string, as l
      spec.size = Size::Long;
      ++f;
    } else if (f[0] == Ch('I') && f[1] == Ch('6') && f[2] == Ch('4')) {
      spec.size = Size::Int64;
      f += 3;
    }
    Ch type = *f;
    // A format that ends inside a specification stops here; stepping on would pass the terminator.
    if (!type) break;
    ++f;
    // In each form the plain letter is its own width and the capital the
    // other; h and l name the width outright.
    constexpr bool kWide = sizeof(Ch) == 2;
    bool wideArg = (type == Ch('s') || type == Ch('c')) ? kWide : !kWide;
    if (spec.size == Size::Short) wideArg = false;
    if (spec.size == Size::Long) wideArg = true;
    switch (type) {
      case Ch('c'):
      case Ch('C'): {
        int v = va_arg(args, int);
        std::basic_string<Ch> body;
        if (wideArg) {
          // The view has an explicit length of 1, so the character is not treated as a terminated
          // string.
          char16_t w = char16_t(v);
          body = InWidth(std::u16string_view(&w, 1), Ch());
        } else {
          char c = char(v);
          body = InWidth(std::string_view(&c, 1), Ch());
        }
        Padded<Ch>(out, spec, body);
        break;
      }
      case Ch('s'):
      case Ch('S'): {
        const void* p = va_arg(args, const void*);
        std::basic_string<Ch> body;
        if (!p)
          body = InWidth(std::string_view("(null)"), Ch());
        else if (wideArg)
          body = InWidth(plat::WideView(static_cast<const char16_t*>(p)), Ch());
        else
          body = InWidth(std::string_view(static_cast<const char*>(p)), Ch());
        // For strings the precision is a maximum, counted in output characters after conversion.
        if (spec.hasPrecision && body.size() > spec.precision) body.resize(spec.precision);
        Padded<Ch>(out, spec, body);
        break;
      }
      case Ch('d'):
      case Ch('i'): {
        // Only Int64 takes a 64-bit argument. "%ld" reads an int, because a Windows LONG has 32
        // bits.
        int64_t v = spec.size == Size::Int64 ? int64_t(va_arg(args, long long)) : int64_t(va_arg(args, int));
        // Short arguments arrive widened to int, so only the low 16 bits count: 65535 with "%hd"
        // prints -1.
        if (spec.size == Size::Short) v = int16_t(v);
        // Subtracting in unsigned arithmetic also works for the lowest int64_t, whose positive
        // counterpart does not fit the signed type.
        uint64_t m = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        Number(out, spec, m, v < 0, 10, false, false);
        break;
      }
      case Ch('u'):
      case Ch('x'):
      case Ch('X'): {
        uint64_t v = spec.size == Size::Int64 ? uint64_t(va_arg(args, unsigned long long))
                                              : uint64_t(va_arg(args, unsigned));
        if (spec.size == Size::Short) v = uint16_t(v);
        unsigned base = type == Ch('u') ? 10 : 16;
        // With "#" a hexadecimal number gets its prefix, in the case of the type letter, except
        // when the value is 0.
        Number(out, spec, v, false, base, type == Ch('X'), base == 16 && spec.alternate && v != 0);
        break;
      }
      case Ch('p'): {
        Spec p = spec;
        // Two digits a byte give a fixed length, 16 digits for a 64-bit pointer. Setting a
        // precision also switches off zero padding to the width.
        p.hasPrecision = true;
        p.precision = sizeof(void*) * 2;
        Number(out, p, uint64_t(reinterpret_cast<uintptr_t>(va_arg(args, const void*))), false, 16, true, false);
        break;
      }
      default:
        // "%%" and every type the formatter does not know print the character.
        out.Put(type);
        break;
    }
  }
  return out.Finish();
}

}  // namespace

int WINAPI wvsprintfA(LPSTR out, LPCSTR format, va_list args) {
  // A null buffer writes nothing, and a null format leaves an empty string; both return 0.
  if (!out) return 0;
  if (!format) {
    *out = 0;
    return 0;
  }
  return Format(out, format, args);
}

int WINAPI wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) {
  if (!out) return 0;
  if (!format) {
    *out = 0;
    return 0;
  }
  return Format(out, format, args);
}

int WINAPIV wsprintfA(LPSTR out, LPCSTR format, ...) {
  va_list args;
  // The list is started and ended here, around the call that consumes it.
  va_start(args, format);
  int n = wvsprintfA(out, format, args);
  va_end(args);
  return n;
}

int WINAPIV wsprintfW(LPWSTR out, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfW(out, format, args);
  va_end(args);
  return n;
}
