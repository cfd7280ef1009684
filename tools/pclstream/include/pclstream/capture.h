// A listener that keeps everything it is told: the commands and every
// decoded row of every page. For tests and small streams.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pclstream/decoder.h"

namespace pclstream {

struct CapturedCommand {
  TokenKind kind = TokenKind::kCommand;
  char parameterised = 0;
  char group = 0;
  char terminator = 0;
  bool final = true;
  char sign = 0;
  int32_t value = 0;
  std::vector<uint8_t> data;
};

struct CapturedRow {
  uint32_t y = 0;
  std::vector<std::vector<uint8_t>> planes;
};

struct CapturedPage {
  std::vector<CapturedRow> rows;
  bool ended = false;
};

class StreamCapture : public DecodeListener {
 public:
  void OnToken(const Token& token) override;
  void OnRow(const DecodedRow& row) override;
  void OnPageEnd(uint32_t page) override;

  // Escapes, commands and universal exits, in stream order.
  std::vector<CapturedCommand> commands;
  std::vector<CapturedPage> pages;

 private:
  CapturedPage& Page(uint32_t page);
};

}  // namespace pclstream
