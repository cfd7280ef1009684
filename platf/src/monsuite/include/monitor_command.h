// The status monitor's command line: a port form from a job ("LPT1:,14"),
// a bare model code ("14"), a tool request ("P50 14 LPT1:") or "KillAll".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace statmon {

inline constexpr int32_t kFirstModelCode = 1;
inline constexpr int32_t kLastModelCode = 25;
// The model code when neither the command line nor the profile gives one.
inline constexpr int32_t kFallbackModelCode = 14;
// ModelCodeOfName's answer for a name of no model.
inline constexpr int32_t kUnknownModelCode = 254;

// Request codes.
inline constexpr int32_t kRequestNone = -1;   // bare model code or empty line
inline constexpr int32_t kRequestPort = 255;  // a job started on a port
inline constexpr int32_t kRequestAlign = 50;  // the P-form tool requests
inline constexpr int32_t kRequestClean = 51;
inline constexpr int32_t kRequestTestPage = 52;
inline constexpr int32_t kRequestServices = 56;

inline constexpr std::u16string_view kKillAllCommand = u"KillAll";

struct MonitorCommand {
  int32_t modelCode = -1;
  int32_t requestCode = kRequestNone;
  std::u16string text;  // port name without its colon
};

inline bool IsModelCode(int32_t code) { return code >= kFirstModelCode && code <= kLastModelCode; }

// The command-line text after the program name. A model code outside 1 to
// 25 is replaced by FindModelFromProfile's.
MonitorCommand ParseMonitorCommandLine(std::u16string_view line);

}  // namespace statmon
