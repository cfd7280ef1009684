// The Chinese-language environments of other parties the launcher looks
// for: the Chinese Star window and the Richwin installation.
#pragma once

namespace langsetup {

inline constexpr char16_t kChineseStarTitle[] = u"Chinese Star";
inline constexpr char kRichwinKey[] = "SOFTWARE\\SRS\\Richwin for NT\\CurrentVersion";

// One of the Environment codes of language_choice.h: 1 with a Chinese Star
// window, else what Richwin's WseGetDefaultCode answers (1 or 21: 1, 2: 2,
// 932: 3), 0 for anything else or any step that fails.
int ProbeEnvironment();

}  // namespace langsetup
