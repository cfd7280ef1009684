/*
 * Records a decode for later inspection: commands in stream order, and rows grouped by page. Bytes
 * are copied out of the spans, since a row's planes view buffers that the decoder overwrites with
 * the next row.
 */
#include "pclstream/capture.h"

namespace pclstream {

void StreamCapture::OnToken(const Token& token) {
  if (token.kind != TokenKind::kCommand && token.kind != TokenKind::kEscape &&
      token.kind != TokenKind::kUniversalExit) {
    return;
  }
  CapturedCommand c;
  c.kind = token.kind;
  c.parameterised = token.parameterised;
  c.group = token.group;
  c.terminator = token.terminator;
  c.final = token.final;
  c.sign = token.sign;
  c.value = token.value;
  c.data.assign(token.data.begin(), token.data.end());
  commands.push_back(std::move(c));
}

CapturedPage& StreamCapture::Page(uint32_t page) {
  // Pages skipped over are created empty. Growing can move the elements, so the returned reference
  // is for immediate use.
  if (pages.size() <= page) pages.resize(size_t{page} + 1);
  return pages[page];
}

void StreamCapture::OnRow(const DecodedRow& row) {
  CapturedRow r;
  r.y = row.y;
  for (std::span<const uint8_t> plane : row.planes) r.planes.emplace_back(plane.begin(), plane.end());
  Page(row.page).rows.push_back(std::move(r));
}

void StreamCapture::OnPageEnd(uint32_t page) { Page(page).ended = true; }

}  // namespace pclstream
