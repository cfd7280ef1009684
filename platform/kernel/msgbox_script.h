// The script responder of message boxes, inside the kernel.
#pragma once

#include <string_view>

namespace plat::prompts {

// The first matching script line's answer, the line removed; 0 when none.
int TakeScriptedAnswer(std::u16string_view text);

}  // namespace plat::prompts
