// The machine-wide window table: a named section shared by the processes of
// the root, under one named mutex. A slot records who owns a window (process
// id and start time, thread), its class name, title, parent, style and
// visibility; the same section holds the registered window messages and the
// processes that have reached their first idle message loop.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::user {

struct WindowInfo {
  uint32_t handle = 0;
  pid_t pid = 0;
  uint32_t tid = 0;
  uint32_t parent = 0;
  uint32_t style = 0;
  bool visible = false;
  std::u16string className;
  std::u16string title;
};

inline constexpr size_t kMaxTitle = 255;
inline constexpr size_t kMaxClassName = 127;

// Identity of a live process: its start time, 0 when it does not run.
uint64_t ProcessStart(pid_t pid);
uint64_t SelfStart();

namespace table {

// A new handle owned by the calling thread, 0 when the table is full.
uint32_t Add(const WindowInfo& info);
void Remove(uint32_t handle);
// False for a stale handle or one whose owner process ended.
bool Get(uint32_t handle, WindowInfo* info);
bool SetTitle(uint32_t handle, std::u16string_view title);
bool SetVisible(uint32_t handle, bool visible, bool* was);
bool SetParent(uint32_t handle, uint32_t parent);
// Live windows in slot order; top-level ones only when asked.
std::vector<WindowInfo> List(bool topLevelOnly);
// Frees every slot of the calling thread (its queue is going away).
void RemoveThread(uint32_t tid);

uint32_t RegisterMessage(std::u16string_view name);

void MarkIdle();
// 1 idle, 0 not yet, -1 the process does not run.
int IdleState(pid_t pid);

}  // namespace table
}  // namespace plat::user
