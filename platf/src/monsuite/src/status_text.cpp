/*
 * Classifies a printer's event code and turns it, with the procedure state, into the text shown to
 * the user. LoadStatusText takes the string id from StatusTextId, loads it through the context's
 * monitor and inserts the page count only while printing.
 */
#include "status_text.h"

#include <algorithm>
#include <iterator>

#include <csstring.h>
#include <msgmon.h>

#include "printer_context.h"

namespace statmon {
namespace {

constexpr uint32_t kCompletionBits = 0x30000000;
constexpr uint32_t kAttentionBits = 0x0FFFFFFF;
constexpr uint32_t kSecondPictureBit = 0x80000000;
constexpr uint32_t kBareAttention = 0x80000000;
constexpr UINT kAttentionText = 1332;
constexpr UINT kEventTexts = 0x500;
constexpr UINT kStateTexts = 1824;
constexpr UINT kNetworkPrinting = 1830;
constexpr UINT kNetworkIdle = 1831;

}  // namespace

// Both bits must be set. They lie outside the attention mask, so a bare completion does not count
// as needing attention.
bool IsCompletion(uint32_t eventCode) { return (eventCode & kCompletionBits) == kCompletionBits; }

bool EndsMonitoring(uint32_t eventCode) {
  const uint32_t low = eventCode & 0xFF;
  return low >= 0x21 && low <= 0x23;
}

bool NeedsAttention(uint32_t eventCode) { return (eventCode & kAttentionBits) != 0; }
bool ShowsSecondPicture(uint32_t eventCode) { return (eventCode & kSecondPictureBit) != 0; }

// The order ranks the cases: an event outranks the procedure state. Code 0x80000012 gives 0x500 +
// 0x12 = 1298, while 0x80000000 alone has no attention bits and needs the test before it.
UINT StatusTextId(uint32_t eventCode, uint32_t procedureState, bool network) {
  if (eventCode == kBareAttention) return kAttentionText;
  if (NeedsAttention(eventCode)) return kEventTexts + (eventCode & 0xFF);
  if (network && procedureState == kProcedureIdle) return kNetworkIdle;
  if (network && procedureState == kProcedurePrinting) return kNetworkPrinting;
  return kStateTexts + procedureState;
}

void LoadStatusText(const PRTCONTEXT& context, WCHAR (&text)[kStatusTextChars]) {
  // The caller gets an empty text if the string cannot be loaded.
  text[0] = 0;
  const UINT id = StatusTextId(context.deviceState.eventCode, context.procedureState,
                               context.deviceState.networkFlag != 0);
  WCHAR format[kStatusTextChars] = {};
  if (!MonLoadString(context.monitor, id, format, int(kStatusTextChars))) return;
  const bool printing = !NeedsAttention(context.deviceState.eventCode) &&
                        context.deviceState.eventCode != kBareAttention &&
                        context.procedureState == kProcedurePrinting;
  // Other texts are copied unformatted, so a percent sign in them stays as it is.
  if (!printing) {
    std::copy(std::begin(format), std::end(format), text);
    return;
  }
  // A format of 39 characters with one number stays well inside this.
  WCHAR formatted[kStatusTextChars * 2 + 16] = {};
  CSiSprintf(formatted, format, int(context.pageCount));
  // A longer result is cut to leave room for the terminator.
  std::copy_n(formatted, kStatusTextChars - 1, text);
  text[kStatusTextChars - 1] = 0;
}

}  // namespace statmon
