// The trained tables as the library's source, and their range check.
#pragma once

#include <string>
#include <vector>

#include <tables.h>

namespace train {

// The source of kBuiltinTables; every float printed so it reads back exactly.
std::string EmitSource(const ressyn::Tables& tables);

// One line per value outside the ranges the tables promise; empty when all keep to them.
std::vector<std::string> RangeViolations(const ressyn::Tables& tables);

}  // namespace train
