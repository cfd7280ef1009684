/*
 * Answers the platform's file queue while it commits, and logs what happened. A notification
 * normally goes to the default callback first; its answer is then logged and returned to the
 * queue. The copy callback also collects the targets written in the shared QueueCommitContext,
 * which Wrote searches afterwards. The delete callback leaves that list alone.
 */
#include "queuecallback.h"

#include "log.h"

namespace {

WString Text(const char16_t* s) { return s ? WString(s) : WString(); }

// For the file notifications param1 carries a pointer to a FILEPATHS_W. Call this only for those,
// since other notifications put something else there, such as a SOURCE_MEDIA_W.
const FILEPATHS_W& Paths(UINT_PTR param) { return *reinterpret_cast<const FILEPATHS_W*>(param); }

// The meaning of the callback's answer, for the notifications that ask.
WString StatusText(UINT result) {
  switch (result) {
    case FILEOP_ABORT:
      return u"Abort the operation";
    case FILEOP_DOIT:
      return u"Perform or retry the file operation";
    case FILEOP_SKIP:
      return u"Skip the operation";
    case FILEOP_NEWPATH:
      return u"A new path was provided";
    default:
      return u"unknown status " + DecimalText(int32_t(result));
  }
}

// Picks the notifications whose answer decides how the queue goes on; just these get a status in
// the log. The start notifications also return an answer, but it isn't logged.
bool Asks(UINT notification) {
  switch (notification) {
    case SPFILENOTIFY_DELETEERROR:
    case SPFILENOTIFY_RENAMEERROR:
    case SPFILENOTIFY_COPYERROR:
    case SPFILENOTIFY_NEEDMEDIA:
    case SPFILENOTIFY_LANGMISMATCH:
    case SPFILENOTIFY_TARGETEXISTS:
    case SPFILENOTIFY_TARGETNEWER:
      return true;
    default:
      return false;
  }
}

// Adds a target to the commit's list once its copy has succeeded or been put off to the reboot.
// The end of a copy is not enough by itself: Win32Error must also be NO_ERROR. A delayed operation
// counts only when its Flags say copy, so a delayed delete is left out.
void NoteWritten(PVOID context, UINT notification, UINT_PTR param1) {
  auto* commit = static_cast<QueueCommitContext*>(context);
  if (!commit || !param1) return;
  if (notification != SPFILENOTIFY_ENDCOPY && notification != SPFILENOTIFY_FILEOPDELAYED) return;
  const FILEPATHS_W& paths = Paths(param1);
  bool wrote = (notification == SPFILENOTIFY_ENDCOPY && paths.Win32Error == NO_ERROR) ||
               (notification == SPFILENOTIFY_FILEOPDELAYED && paths.Flags == FILEOP_COPY);
  if (wrote) commit->written.push_back(Text(paths.Target));
}

// The queue hands back the commit's own context, but the default callback needs the one made for
// it, so it is unwrapped here.
PVOID DefaultContext(PVOID context) {
  auto* commit = static_cast<QueueCommitContext*>(context);
  return commit ? commit->defaultContext : nullptr;
}

}  // namespace

// Compared without regard to case, so a target written as "C:\A.DLL" is found as "c:\a.dll".
bool QueueCommitContext::Wrote(WView target) const {
  for (const WString& w : written)
    if (EqualNoCase(w, target)) return true;
  return false;
}

WString QueueNotificationText(UINT notification, UINT_PTR param1, UINT_PTR param2, UINT result) {
  WString text;
  switch (notification) {
    case SPFILENOTIFY_STARTDELETE:
      text = u"Start Delete " + Text(Paths(param1).Target) + u"\n";
      break;
    case SPFILENOTIFY_ENDDELETE:
      text = u"End Delete\n";
      break;
    case SPFILENOTIFY_DELETEERROR:
      text = u"Delete Error\n";
      break;
    case SPFILENOTIFY_STARTRENAME:
      text = u"Start Rename " + Text(Paths(param1).Source) + u" to " + Text(Paths(param1).Target) + u"\n";
      break;
    case SPFILENOTIFY_ENDRENAME:
      text = u"End Rename\n";
      break;
    case SPFILENOTIFY_RENAMEERROR:
      text = u"Rename Error\n";
      break;
    case SPFILENOTIFY_STARTCOPY:
      text = u"Start Copy " + Text(Paths(param1).Source) + u" to " + Text(Paths(param1).Target) + u"\n";
      break;
    case SPFILENOTIFY_ENDCOPY:
      text = u"End Copy\n";
      break;
    case SPFILENOTIFY_COPYERROR:
      // In the copy error and media cases param2 is a path buffer that the default callback may
      // fill with the user's choice, so this text must be built after that callback has run.
      text = u"Copy Error user input -> " + Text(reinterpret_cast<const char16_t*>(param2)) + u"\n";
      break;
    case SPFILENOTIFY_NEEDMEDIA: {
      const auto& media = *reinterpret_cast<const SOURCE_MEDIA_W*>(param1);
      text = u"Need Media (" + Text(media.Description) + u") for " + Text(media.SourceFile) + u" -> " +
             Text(reinterpret_cast<const char16_t*>(param2)) + u"\n";
      break;
    }
    case SPFILENOTIFY_QUEUESCAN:
      // A zero param2 leaves the text empty, and LogQueueNotification then writes nothing.
      if (param2) text = Text(reinterpret_cast<const char16_t*>(param1)) + u" will be handled upon reboot\n";
      break;
    case SPFILENOTIFY_FILEOPDELAYED: {
      const FILEPATHS_W& paths = Paths(param1);
      // Here zero Flags mean a copy, matching the FILEOP_COPY test in NoteWritten; other values
      // are logged as a delete.
      text = paths.Flags ? Text(paths.Target) + u" deleted upon reboot\n"
                         : Text(paths.Source) + u" copied to " + Text(paths.Target) + u" upon reboot\n";
      break;
    }
    case SPFILENOTIFY_LANGMISMATCH:
      text = u"Language Mismatch\n";
      break;
    case SPFILENOTIFY_TARGETEXISTS:
      text = u"Target Exists " + Text(Paths(param1).Source) + u" to " + Text(Paths(param1).Target) + u"\n";
      break;
    case SPFILENOTIFY_TARGETNEWER:
      text = u"Target Newer " + Text(Paths(param1).Source) + u" to " + Text(Paths(param1).Target) + u"\n";
      break;
    default:
      return text;
  }
  // The status follows the text's own line break, so a skipped delete error takes two log lines:
  // "Delete Error", then " (Return Status = Skip the operation)".
  if (Asks(notification)) text += u" (Return Status = " + StatusText(result) + u")\n";
  return text;
}

void LogQueueNotification(UINT notification, UINT_PTR param1, UINT_PTR param2, UINT result) {
  const WString text = QueueNotificationText(notification, param1, param2, result);
  if (!text.empty()) LogText(GetLog(), text);
}

UINT CALLBACK CopyQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2) {
  // The default callback runs first because its result is both logged and returned.
  UINT result = SetupDefaultQueueCallbackW(DefaultContext(context), notification, param1, param2);
  NoteWritten(context, notification, param1);
  LogQueueNotification(notification, param1, param2, result);
  return result;
}

UINT CALLBACK DeleteQueueCallback(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2) {
  // The default callback isn't called for a delete error, so no dialog appears; the fixed skip
  // answer is still logged.
  UINT result = notification == SPFILENOTIFY_DELETEERROR
                    ? UINT(FILEOP_SKIP)
                    : SetupDefaultQueueCallbackW(DefaultContext(context), notification, param1, param2);
  LogQueueNotification(notification, param1, param2, result);
  return result;
}
