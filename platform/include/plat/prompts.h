// The responder that answers message boxes (and, later, other prompts) of a
// machine root, so nothing ever waits for a person.
//
// In order: the hook of this process, when set; else the first line of the
// root's script ui/messagebox.answers whose pattern occurs in the text (the
// line is removed, under a lock, so processes share one script); else the
// box's default button. Script lines are "<substring of text>\t<answer>",
// the answer a name (IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES,
// IDNO, IDCLOSE, IDHELP, IDTRYAGAIN, IDCONTINUE) or a number; empty lines,
// lines starting with '#' and malformed lines are skipped. Every box is
// appended to log/messagebox.log as "caption\ttext\ttype\tanswer", with
// backslash, tab and line breaks escaped (\\, \t, \n, \r) and the type in hex.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nt/base.h>

namespace plat::prompts {

using MessageBoxHook = std::function<int(std::u16string_view caption, std::u16string_view text, UINT type)>;

// Installs the hook (an empty one removes it); returns the previous one.
PLATAPI MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Installs a hook for the lifetime of the object, then restores the previous.
class ScopedMessageBoxHook {
 public:
  explicit ScopedMessageBoxHook(MessageBoxHook hook) : previous_(SetMessageBoxHook(std::move(hook))) {}
  ~ScopedMessageBoxHook() { SetMessageBoxHook(std::move(previous_)); }
  ScopedMessageBoxHook(const ScopedMessageBoxHook&) = delete;
  ScopedMessageBoxHook& operator=(const ScopedMessageBoxHook&) = delete;

 private:
  MessageBoxHook previous_;
};

// The modal wait of a box: called with the box and the responder's answer,
// it serves the calling thread's messages while the box is up, and shows
// the box itself where the root asks for real ones (the window layer
// installs it).
using ModalLoop = int (*)(HWND owner, std::u16string_view caption, std::u16string_view text, UINT type,
                          const std::function<int()>& answer);
PLATAPI void SetModalLoop(ModalLoop loop);

// The default button of a box of this type (MB_DEFBUTTONn among the buttons
// of its MB_TYPEMASK kind, the first when n is past the last button; MB_HELP
// adds a last Help button); 0 for an unknown kind.
PLATAPI int DefaultAnswer(UINT type);
// The buttons of a box of this type, in their order; their count (0 for an
// unknown kind).
PLATAPI int Buttons(UINT type, int out[4]);

// "IDOK"... for the answers above, else the number; and back (0 when the
// text is neither).
PLATAPI std::string AnswerName(int answer);
PLATAPI int ParseAnswer(std::string_view text);

// Host paths of the root's script and log.
PLATAPI std::string MessageBoxScriptPath();
PLATAPI std::string MessageBoxLogPath();

}  // namespace plat::prompts
