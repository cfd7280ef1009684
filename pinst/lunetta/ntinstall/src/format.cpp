/*
 * Builds the output in one pass over the format, parsing each placeholder's flags, width,
 * precision and size before its type picks how the next argument is shown. A known type uses up
 * one argument even if the kind does not match, so later placeholders stay in step with theirs.
 */
#include "format.h"

#include <string>

namespace {

// Width is a minimum: longer text is not cut. Zeros go after a minus sign, so -5 at width 4 gives
// -005, and left alignment overrides zero filling.
void Pad(WString& out, WString body, size_t width, bool left, bool zero) {
  if (body.size() >= width) {
    out += body;
    return;
  }
  size_t fill = width - body.size();
  if (left) {
    out += body;
    out.append(fill, u' ');
  } else if (zero) {
    size_t sign = (!body.empty() && body[0] == u'-') ? 1 : 0;
    out += body.substr(0, sign);
    out.append(fill, u'0');
    out += body.substr(sign);
  } else {
    out.append(fill, u' ');
    out += body;
  }
}

WString Digits(uint64_t v, unsigned base, bool upper) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  WString s;
  // The loop runs at least once so that 0 yields "0" and not an empty text.
  do {
    s.insert(s.begin(), char16_t(set[v % base]));
    v /= base;
  } while (v);
  return s;
}

}  // namespace

WString FormatText(WView format, std::initializer_list<FormatArg> args) {
  return FormatText(format, args.begin(), args.size());
}

WString FormatText(WView f, const FormatArg* args, size_t count) {
  WString out;
  size_t next = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') {
      out += f[i];
      continue;
    }
    if (++i >= f.size()) break;
    bool left = false, zero = false;
    // Zeros are taken as flags before the width is read: in "%05d" the 0 is a flag and the 5 the
    // width. '#' is accepted without effect.
    for (; i < f.size() && (f[i] == u'-' || f[i] == u'0' || f[i] == u'#'); ++i) {
      if (f[i] == u'-') left = true;
      if (f[i] == u'0') zero = true;
    }
    size_t width = 0;
    for (; i < f.size() && f[i] >= u'0' && f[i] <= u'9'; ++i) width = width * 10 + (f[i] - u'0');
    // npos stands for no precision and lets substr take the whole text; a bare "." means 0 and
    // prints no characters. Numbers ignore the precision.
    size_t precision = WString::npos;
    if (i < f.size() && f[i] == u'.') {
      precision = 0;
      for (++i; i < f.size() && f[i] >= u'0' && f[i] <= u'9'; ++i) precision = precision * 10 + (f[i] - u'0');
    }
    while (i < f.size() && (f[i] == u'h' || f[i] == u'l' || f[i] == u'w')) ++i;
    if (i >= f.size()) break;
    const char16_t type = f[i];
    if (type == u'%') {
      out += u'%';
      continue;
    }
    const FormatArg* arg = next < count ? &args[next] : nullptr;
    switch (type) {
      case u's':
      case u'S':
        ++next;
        if (arg && arg->isText()) Pad(out, WString(arg->text().substr(0, precision)), width, left, false);
        break;
      case u'c':
      case u'C':
        ++next;
        if (arg && !arg->isText()) Pad(out, WString(1, char16_t(arg->number())), width, left, false);
        break;
      case u'd':
      case u'i':
        ++next;
        if (arg && !arg->isText()) {
          int32_t v = int32_t(arg->number());
          // The value is widened to 64 bits before it is negated, because the positive of
          // -2147483648 does not fit in 32 bits.
          WString body = v < 0 ? u"-" + Digits(uint64_t(-int64_t(v)), 10, false) : Digits(uint64_t(v), 10, false);
          Pad(out, body, width, left, zero);
        }
        break;
      case u'u':
      case u'x':
      case u'X':
        ++next;
        if (arg && !arg->isText())
          Pad(out, Digits(uint32_t(arg->number()), type == u'u' ? 10 : 16, type == u'X'), width, left, zero);
        break;
      default:
        out += type;
        break;
    }
  }
  return out;
}
