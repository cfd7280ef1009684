// What the tests of the monitor's dialogs share: uires loaded as the
// program loads it, answers for modal dialogs, pictures of the windows.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nt/dialog.h>
#include <plat/root.h>
#include <plat/ui.h>

#include <cssystem.h>
#include <fw/app.h>
#include <msgmon.h>

#include "dialog_state.h"
#include "monitor_settings.h"
#include "statmon_app.h"

namespace statmon_test {

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ULONG module = 0;
    ASSERT_EQ(CSLoadLibrary(statmon::kResourceLibrary, &module), 0);
    resources_ = module;
    statmon::DialogState& state = statmon::Dialogs();
    state = statmon::DialogState{};
    state.resources = module;
    state.sharedPicture = LoadBitmapW(Instance(), MAKEINTRESOURCEW(statmon::kDialogPicture));
    fw::Module().resourceModule = Instance();
    statmon::Settings() = statmon::MonitorSettings{};
    statmon::Settings().modelCode = 14;
    statmon::ProgramMonitor() = MonUseMonitor(u"statmon");
  }
  void TearDown() override {
    statmon::DialogState& state = statmon::Dialogs();
    if (state.sharedPicture) DeleteObject(state.sharedPicture);
    state = statmon::DialogState{};
    fw::Module().resourceModule = nullptr;
    MonFreeMonitor(statmon::ProgramMonitor());
    CSFreeLibrary(resources_);
  }
  HINSTANCE Instance() const { return static_cast<HINSTANCE>(UlongToHandle(resources_)); }

  // Each modal dialog that comes up runs the next step; a step answers
  // whether it acted.
  using Step = std::function<bool(HWND dialog)>;
  plat::ui::ScopedModalHook Answer(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    return plat::ui::ScopedModalHook([this](HWND h) {
      if (next_ >= steps_.size() || h == last_) return false;
      last_ = h;
      return steps_[next_++](h);
    });
  }
  size_t stepsTaken() const { return next_; }

  static std::string Text(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return std::string(text, text + std::char_traits<char16_t>::length(text));
  }
  static std::string MsgmonLog() {
    std::ifstream in(plat::root::Folder("log") + "/msgmon.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Kept in the build for a person to look at.
  static void Snapshot(HWND window, const std::string& name) {
    const std::string folder = STATMON_SNAPSHOT_DIR;
    ::mkdir(folder.c_str(), 0755);
    EXPECT_TRUE(plat::ui::SnapshotPng(window, folder + "/" + name + ".png")) << name;
  }

  ULONG resources_ = 0;

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  HWND last_ = nullptr;
};

}  // namespace statmon_test
