// Segments a recording keeps in process memory instead of writing them to
// the spool file: its playbacks draw from them in place. The memory of a
// process's held segments stays within a budget; a segment that does not
// fit is spooled.
//
// A recorded page's held segments form a list named by a key in its
// locator. The list lives until the spool file its playbacks read the
// locator from is closed (the driver closes it after the page's last
// rendering); one whose locator went nowhere (a job without output) goes
// at once. A page destroyed before any playback (a job abandoned with
// pages still waiting) keeps its list until the process ends, within the
// budget. The lists' memory is carved from chunks the process keeps for
// its next pages, so that no page faults in fresh memory.
#pragma once

#include <cstdint>
#include <vector>

namespace bandrast {

inline constexpr uint64_t kDefaultHeldBudget = uint64_t(32) << 20;
inline constexpr uint32_t kHeldChunkBytes = 1u << 20;

struct HeldChunk {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t used = 0;
};

struct HeldSegment {
  const uint8_t* data = nullptr;  // null where the segment was spooled
  uint32_t used = 0;
};

// The held segments of one recorded page, by segment index.
struct HeldList {
  uint64_t key = 0;
  std::vector<HeldChunk> chunks;
  std::vector<HeldSegment> segments;
  void* file = nullptr;  // the spool file of its first playback
  int playbacks = 0;
};

// Zero-filled room for a segment of `size` bytes in the page's list
// (begun here when null), or null when it does not fit the budget (the
// segment then goes through the driver's memory and the spool).
uint8_t* HoldSegment(HeldList** building, uint32_t size);
// Gives back a list that is not published.
void DiscardHeld(HeldList** building);

// Publishes the page's list with its segments: its key, 0 without memory
// (the list is then given back).
uint64_t PublishHeld(HeldList** building, std::vector<HeldSegment>* segments);
// Gives back a published list whose locator did not reach the spool file.
void WithdrawHeld(uint64_t key);

// The list of `key` for a playback from `file`, null when there is none
// (or it belongs to another file); the playback holds it until EndPlay.
const HeldList* BeginPlay(uint64_t key, void* file);
void EndPlay(const HeldList* list);

// Gives back the lists whose spool file has been closed.
void SweepHeld();

// Answers the budget it replaces.
uint64_t SetHeldBudget(uint64_t bytes);

}  // namespace bandrast
