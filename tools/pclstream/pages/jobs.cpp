#include "jobs.h"

#include <algorithm>

#include "pclstream/tokenizer.h"

namespace pclpages {
namespace {

bool StartsWithJobLanguage(std::span<const uint8_t> text) {
  static constexpr char kPjl[] = "@PJL";
  return text.size() >= 4 && std::equal(kPjl, kPjl + 4, text.begin());
}

}  // namespace

std::vector<JobSpan> SplitJobs(std::span<const uint8_t> stream) {
  std::vector<JobSpan> jobs;
  if (stream.empty()) return jobs;
  std::vector<size_t> openings;
  size_t exit = 0;  // the universal exit just before this token
  bool afterExit = false;
  pclstream::Tokenizer tokens(stream);
  for (pclstream::Token t = tokens.Next(); t.kind != pclstream::TokenKind::kEnd; t = tokens.Next()) {
    // What the tokenizer cannot read on belongs to the job it is in.
    if (t.kind == pclstream::TokenKind::kError) break;
    if (t.kind == pclstream::TokenKind::kPadding) continue;
    if (t.kind == pclstream::TokenKind::kUniversalExit) {
      exit = t.offset;
      afterExit = true;
      continue;
    }
    // The exit that opens a job is followed by the job-language commands
    // that start it; the exit that closes one, and resets, do not split.
    if (afterExit && t.kind == pclstream::TokenKind::kText && StartsWithJobLanguage(t.data)) openings.push_back(exit);
    // A reset may stand between the exit and the commands.
    if (t.kind != pclstream::TokenKind::kEscape || t.terminator != 'E') afterExit = false;
  }
  // What comes before the first opening (the reset every job starts with)
  // is the first job's.
  std::vector<size_t> starts{0};
  if (openings.size() > 1) starts.insert(starts.end(), openings.begin() + 1, openings.end());
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
    jobs.push_back({starts[i], end - starts[i]});
  }
  return jobs;
}

}  // namespace pclpages
