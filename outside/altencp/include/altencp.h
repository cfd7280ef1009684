// The journal exports of the altencp plug-in, bound by name.
#pragma once

// Copies the journal (one call a line) into out; returns its full length.
using AltEncpJournalFn = long (*)(char* out, long size);
inline constexpr char kAltEncpJournal[] = "AltEncpJournal";
// Makes the named call ("LoadEncapsulator", "BeginJob", "SuppressEvents",
// "StatusLevel", "SkipVertical", "SetRasterFlag", "FinishPage", ...)
// answer code from now on; an empty name clears every such answer and the
// journal.
using AltEncpAnswerFn = void (*)(const char* call, long code);
inline constexpr char kAltEncpAnswer[] = "AltEncpAnswer";
