// Progress while the "Cable Test" ExecuteAction runs: two pictures swap
// each second until the action has run, or at the tick limit.
#pragma once

#include <cstdint>

#include "displaycommon.h"

class CCableTestStatus : public CDisplayDialog {
 public:
  explicit CCableTestStatus(CDisplayActionThread* thread) : CDisplayDialog(kTemplate, thread) {}
  BOOL OnInitDialog() override;
  BOOL OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  static int StartDisplay(int& keepThread, CDisplayActionThread* thread);

  // The ticks counted so far in this process (a later showing goes on).
  static uint32_t TickCount();
  // Back to a process's start (for tests that show it as a new process would).
  static void ResetTickCount();

  static constexpr UINT kTemplate = 125;
  static constexpr int kPictureA = 1062, kPictureB = 1063;
  static constexpr UINT_PTR kTimerId = 0x1234;
  static constexpr UINT kPeriodMs = 1000;
  static constexpr uint32_t kTickLimit = 60;

 private:
  void Tick();
  void Finish(WView logText);

  uint32_t tickLimit_ = kTickLimit;
  uint32_t timerId_ = kTimerId;
};
