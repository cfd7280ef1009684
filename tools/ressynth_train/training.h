// Trains the class centres and per-class filters from synthetic image pairs.
#pragma once

#include <cstdio>
#include <memory>

#include <tables.h>

namespace train {

// Deterministic: the same tables on every run. Progress goes to `log`.
std::unique_ptr<ressyn::Tables> Train(std::FILE* log);

}  // namespace train
