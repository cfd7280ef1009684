/*
 * Splits the program's command line into a request code, a model code and a text. It accepts a
 * request ("P", a number, a model, a text), a port with an optional model after a comma, or a bare
 * model number. Whichever form was read, a model code that IsModelCode rejects is replaced by the
 * one FindModelFromProfile finds.
 */
#include "monitor_command.h"

#include <csstring.h>

#include "monitor_model.h"

namespace statmon {
namespace {

int32_t Number(std::u16string_view text) {
  // The copy supplies the terminating null that a view does not promise.
  const std::u16string z(text);
  return CSiTexttoint(z.c_str());
}

// Without the stop character find gives npos, and the whole text is returned.
std::u16string_view UpTo(std::u16string_view text, char16_t stop) { return text.substr(0, text.find(stop)); }

// The rest after the first word and the one blank that ends it.
std::u16string_view AfterWord(std::u16string_view text) {
  const size_t blank = text.find(u' ');
  return blank == std::u16string_view::npos ? std::u16string_view() : text.substr(blank + 1);
}

bool IsRequestCode(int32_t code) {
  return code == kRequestAlign || code == kRequestClean || code == kRequestTestPage || code == kRequestServices;
}

}  // namespace

MonitorCommand ParseMonitorCommandLine(std::u16string_view line) {
  MonitorCommand command;
  std::u16string text(line);
  if (!text.starts_with(u"\\\\"))
    for (char16_t& c : text)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  const std::u16string_view view(text);

  if (!view.empty()) {
    const int32_t request = view[0] == u'P' ? Number(UpTo(view, u' ').substr(1)) : 0;
    if (IsRequestCode(request)) {
      command.requestCode = request;
      const std::u16string_view model = AfterWord(view);
      command.modelCode = Number(UpTo(model, u' '));
      const size_t blank = model.find(u' ');
      if (blank != std::u16string_view::npos) command.text = UpTo(model.substr(blank + 1), u':');
    } else if (view[0] < u'0' || view[0] > u'9') {
      command.requestCode = kRequestPort;
      const size_t comma = view.find(u',');
      const std::u16string_view port = view.substr(0, comma);
      command.modelCode = comma == std::u16string_view::npos ? 0 : Number(view.substr(comma + 1));
      command.text = UpTo(port, u':');
    } else {
      command.modelCode = Number(view);
    }
  }
  if (!IsModelCode(command.modelCode)) command.modelCode = FindModelFromProfile();
  return command;
}

}  // namespace statmon
