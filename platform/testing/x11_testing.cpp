/*
 * Runs outside X tools against windows owned by the calling thread. That thread must keep pumping
 * messages meanwhile, or its windows would neither paint nor answer, so Serve puts the tool on a
 * second thread and loops until that thread posts kToolDone. FindWindow and the picture comparison
 * are both built on Serve. UseTestDisplay has to succeed before windows are made.
 */
#include "plat/x11_testing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <nt/dialog.h>
#include <nt/process.h>
#include <plat/root.h>
#include <plat/ui.h>

extern char** environ;

namespace plat::testing::x11 {

bool UseTestDisplay() {
  const char* display = std::getenv("BREVANT_TEST_DISPLAY");
  if (!display || !*display) return false;
  setenv("DISPLAY", display, 1);
  return plat::machine::Set("Windows", "x11");
}

// Must be called on the thread that owns the windows, since messages are delivered per thread. If
// the loop ends early on WM_QUIT, the join still waits for the tool, bounded by its time limit.
ToolRun Serve(std::vector<std::string> args, HWND dialog) {
  // A tool's end told to a loop that had gone already (a message box's) is no news now.
  for (MSG m; PeekMessageW(&m, nullptr, kToolDone, kToolDone, PM_REMOVE);) {
  }
  // The tool runs under the timeout command, which exits with 124 when the limit is reached.
  args.insert(args.begin(), {"timeout", kToolLimit});
  ToolRun run;
  const DWORD self = GetCurrentThreadId();
  std::thread tool([&] {
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child, apart from the copy made as its
    // standard output.
    if (::pipe2(out, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        ::close(out[1]);
        char buf[512];
        // Reading ends only when every write end is closed, which is why the parent's own was
        // closed first. The output is drained before waitpid, since a tool blocked on a full pipe
        // would never exit.
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, size_t(n));
        int st = 0;
        if (::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) run.status = WEXITSTATUS(st);
      } else {
        ::close(out[1]);
      }
      posix_spawn_file_actions_destroy(&actions);
      ::close(out[0]);
    }
    // Posted even when the pipe or the spawn failed; otherwise the loop below would wait forever.
    PostThreadMessageW(self, kToolDone, 0, 0);
  });
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    // A message posted to a thread has no window, which tells it from a window's own message of
    // the same number.
    if (!m.hwnd && m.message == kToolDone) break;
    if (!dialog || !IsDialogMessageW(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // After the join the tool thread no longer writes to `run`, so it can be returned.
  tool.join();
  return run;
}

std::string FindWindow(const std::string& title, HWND dialog) {
  ToolRun r = Serve({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, dialog);
  if (r.status != 0) return {};
  // Several windows may match; the first id is taken.
  return r.out.substr(0, r.out.find('\n'));
}

// Big-endian header words, the name, the colours, then the pixels in the
// server's byte order.
bool ReadDump(const std::string& path, Dump* d) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // `i` counts 32-bit words: word(4) is bytes 16 to 19. The size check below covers the highest
  // index used, 19, which ends at byte 80.
  auto word = [&](size_t i) {
    return uint32_t(b[i * 4]) << 24 | uint32_t(b[i * 4 + 1]) << 16 | uint32_t(b[i * 4 + 2]) << 8 | b[i * 4 + 3];
  };
  if (b.size() < 100) return false;
  const uint32_t headerSize = word(0), format = word(2), width = word(4), height = word(5), byteOrder = word(7),
                 bitsPerPixel = word(11), bytesPerLine = word(12), red = word(14), green = word(15),
                 blue = word(16), colours = word(19);
  if (format != 2 || bitsPerPixel != 32) return false;  // 2: ZPixmap
  // The header size includes the window name, and each colour entry takes 12 bytes. A header of
  // 107 bytes with 256 colours puts the pixels at 107 + 3072 = 3179.
  const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
  if (b.size() < pixels + size_t(bytesPerLine) * height) return false;
  // Moves the masked bits down and scales them to 0..255. With mask 0xFF00, 0x123456 gives 0x34; a
  // full ten-bit channel gives 1023 * 255 / 1023 = 255.
  auto channel = [](uint32_t v, uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return mask ? ((v >> shift) & mask) * 255 / mask : 0;
  };
  d->width = int(width), d->height = int(height);
  d->rgb.clear();
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // Rows are bytesPerLine apart, which may be more than width * 4 because of padding.
      const uint8_t* p = &b[pixels + size_t(y) * bytesPerLine + size_t(x) * 4];
      const uint32_t v = byteOrder == 0 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                                        : uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
      d->rgb.push_back(channel(v, red) << 16 | channel(v, green) << 8 | channel(v, blue));
    }
  return true;
}

int PixelsDifferingFromPicture(const std::string& xid, HWND window, const std::string& dumpPath) {
  // The display catches up with the model when the serving loop next goes
  // idle, which may come after a dump has begun: a later dump shows it.
  int differ = -1;
  for (int attempt = 0; attempt < 3 && differ != 0; ++attempt) {
    // Reset on each attempt, so a failed last dump reports -1 and not the count of an earlier one.
    differ = -1;
    if (Serve({"xwd", "-silent", "-id", xid, "-out", dumpPath}).status != 0) continue;
    Dump shot;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!ReadDump(dumpPath, &shot) || !plat::ui::Picture(window, &width, &height, &rgba)) continue;
    // Equal sizes are also what keeps the index into `rgba` below in range.
    if (shot.width != width || shot.height != height) continue;
    differ = 0;
    for (size_t i = 0; i < shot.rgb.size(); ++i)
      differ += shot.rgb[i] != (uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2]);
  }
  return differ;
}

}  // namespace plat::testing::x11
