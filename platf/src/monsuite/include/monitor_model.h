// Which printer model a monitor serves when its command line names none,
// and the model code of a model name.
#pragma once

#include <cstdint>
#include <string_view>

#include <nt/base.h>

namespace statmon {

// The model code whose msgmon model name (string 528 + code, code 0 to 25)
// equals name exactly; kUnknownModelCode when none does. Monitor 0 is the
// program's own msgmon handle.
int32_t ModelCodeOfName(DWORD monitor, std::u16string_view name);

// "curprinter", else the first PRNSHARE printer of WIN.INI [devices] with a
// known model, else kFallbackModelCode.
int32_t FindModelFromProfile();

}  // namespace statmon
