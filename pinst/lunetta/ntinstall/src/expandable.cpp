#include "expandable.h"

#include "engine_lock.h"
#include "log.h"
#include "symbol.h"

namespace {

// Nesting of the expansion running on this thread, and whether it met the
// bound: once it did, nothing below expands any further, so a runaway
// reference costs at most one descent.
thread_local int tDepth = 0;
thread_local bool tBoundMet = false;

bool ExpandOnce(WString& text) {
  const WString copy = text;
  // Nothing to expand is no change: an empty value must not count as a
  // runaway reference.
  if (copy.empty()) return false;
  std::vector<WString> pieces;
  Split(copy, u"$(", pieces);
  WString result = pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    const WString& piece = pieces[i];
    size_t close = piece.find(u')');
    if (close == WString::npos) {
      result += u"$(";
      result += piece;
      continue;
    }
    WString value;
    if (!tBoundMet && ResolveSymbol(WView(piece).substr(0, close), value)) {
      result += value;
      result += WView(piece).substr(close + 1);
    } else {
      result += u"$(";
      result += piece;
    }
  }
  text = std::move(result);
  return text != copy;
}

}  // namespace

bool ExpandText(WString& text) {
  CEngineLock lock;
  const bool top = tDepth == 0;
  if (top) tBoundMet = false;
  const WString original = top ? text : WString();
  const int entry = tDepth;
  // Each pass of "expand again" nests one level, as each resolved value does.
  while (!tBoundMet) {
    if (tDepth >= kExpansionDepthLimit) {
      tBoundMet = true;
      break;
    }
    ++tDepth;
    bool changed = ExpandOnce(text);
    if (!changed) break;
  }
  tDepth = entry;
  if (top && tBoundMet) {
    tBoundMet = false;
    LogLine(GetLog(), u"Expansion stopped after %d levels: %s\n", kExpansionDepthLimit, original);
  }
  return true;
}

WString CExpandableString::Get(bool expand) {
  if (!expand) return raw_;
  CEngineLock lock;
  if (cache_.empty() || Contains(cache_, u"$(")) {
    cache_ = raw_;
    ExpandText(cache_);
    if (!GetSymbolTable()) cache_.clear();
  }
  return cache_;
}

void CExpandableString::Set(WView text, bool expanded) {
  CEngineLock lock;
  raw_ = WString(text);
  if (expanded)
    cache_ = raw_;
  else
    cache_.clear();
}

int CExpandableString::Trace() const {
  if (!cache_.empty() && !Contains(cache_, u"$(")) return LogLine(GetLog(), u"%s", cache_);
  return LogLine(GetLog(), u"%s", raw_);
}
