// The jobs of a port file that several jobs were printed into: a job after
// the first begins with the universal exit that the job-language commands
// opening it follow ("@PJL ..."); the reset before it and the exit that
// closed the job before are that earlier job's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pclpages {

struct JobSpan {
  size_t offset = 0, length = 0;
};

// The jobs in order; one job for a stream without job-language openings,
// none for an empty one.
std::vector<JobSpan> SplitJobs(std::span<const uint8_t> stream);

}  // namespace pclpages
