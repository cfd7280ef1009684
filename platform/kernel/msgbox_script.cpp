// The root's message-box script: lines "<substring of text>\t<answer>",
// each used once. Processes share the file under an exclusive lock and
// rewrite it in place, so a line is never given to two boxes.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nt/msgbox.h>
#include <plat/prompts.h>
#include <plat/text.h>

#include "msgbox_script.h"

namespace plat::prompts {
namespace {

// Finds the first script line whose pattern occurs in a box's text, removes it from the file and
// returns its answer. TakeScriptedAnswer holds the file lock across reading, matching and
// rewriting, while Match and ParseAnswer interpret one line at a time. Zero means no answer
// throughout, which sends the caller on to the default button.
struct Name {
  int id;
  const char* name;
};
const Name kNames[] = {{IDOK, "IDOK"},         {IDCANCEL, "IDCANCEL"},     {IDABORT, "IDABORT"},
                       {IDRETRY, "IDRETRY"},   {IDIGNORE, "IDIGNORE"},     {IDYES, "IDYES"},
                       {IDNO, "IDNO"},         {IDCLOSE, "IDCLOSE"},       {IDHELP, "IDHELP"},
                       {IDTRYAGAIN, "IDTRYAGAIN"}, {IDCONTINUE, "IDCONTINUE"}};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool ReadAll(int fd, std::string* out) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, size_t(n));
  }
}

bool WriteAll(int fd, const std::string& data) {
  if (::ftruncate(fd, 0) != 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    // Explicit offsets are needed because ReadAll left the file position at the old end, and
    // truncating doesn't move it; a plain write would leave a gap of zero bytes.
    ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, off_t(done));
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The answer of a line whose pattern occurs in text; 0 otherwise.
int Match(std::string_view line, std::u16string_view text) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return 0;
  // Splitting at the last tab lets a pattern contain tabs itself. An empty pattern matches every
  // text, so such a line serves as a catch-all.
  size_t tab = line.rfind('\t');
  if (tab == std::string_view::npos) return 0;
  int answer = ParseAnswer(line.substr(tab + 1));
  if (!answer) return 0;
  std::u16string pattern = ToUtf16(line.substr(0, tab));
  return text.find(pattern) != std::u16string_view::npos ? answer : 0;
}

}  // namespace

std::string AnswerName(int answer) {
  for (const auto& n : kNames)
    if (n.id == answer) return n.name;
  return std::to_string(answer);
}

int ParseAnswer(std::string_view text) {
  text = Trim(text);
  for (const auto& n : kNames)
    if (EqualNoCaseUtf8(text, n.name)) return n.id;
  // Nine digits at most keep the value within 999999999, which fits an int.
  if (text.empty() || text.size() > 9) return 0;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

int TakeScriptedAnswer(std::u16string_view text) {
  std::string path = MessageBoxScriptPath();
  if (path.empty()) return 0;
  // Without O_CREAT a missing script is simply no answer, and no empty file is left behind.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  int answer = 0;
  std::string data;
  if (::flock(fd, LOCK_EX) == 0 && ReadAll(fd, &data)) {
    size_t start = 0;
    while (start < data.size()) {
      size_t end = data.find('\n', start);
      size_t next = end == std::string::npos ? data.size() : end + 1;
      answer = Match(std::string_view(data).substr(start, (end == std::string::npos ? data.size() : end) - start), text);
      if (answer) {
        // The newline goes with its line. In "a\tIDOK\nb\tIDNO\n" the second line has start 7 and
        // next 14, so seven bytes are erased and the first line remains.
        data.erase(start, next - start);
        // An answer counts only if the rewrite succeeded; otherwise the box is treated as
        // unscripted.
        if (!WriteAll(fd, data)) answer = 0;
        break;
      }
      start = next;
    }
  }
  ::close(fd);  // drops the lock
  return answer;
}

}  // namespace plat::prompts
