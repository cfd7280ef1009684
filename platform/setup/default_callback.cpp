// The default queue callback: every question goes to the root's responder
// as a message box, so a test script (or the default button) answers it.
#include <nt/msgbox.h>
#include <nt/setup.h>
#include <plat/text.h>

#include <new>
#include <string>

namespace {

// What the context remembers: the owner the boxes would belong to.
struct DefaultContext {
  HWND owner;
};

// Lets the messages below be built from paths or descriptions that are null, which then appear as
// empty text.
std::u16string Text(LPCWSTR s) { return s ? std::u16string(plat::WideView(s)) : std::u16string(); }

std::u16string ErrorText(UINT error) {
  std::string n = std::to_string(error);
  // Decimal digits are plain ASCII, so widening each char gives correct UTF-16: error 32 becomes
  // "32".
  return std::u16string(n.begin(), n.end());
}

// Turns the pressed button into the answer a commit expects. Anything but Retry or Ignore,
// including a box that could not be shown, aborts the queue.
UINT AbortRetryIgnore(HWND owner, const std::u16string& text, LPCWSTR caption) {
  switch (MessageBoxW(owner, text.c_str(), caption, MB_ABORTRETRYIGNORE | MB_ICONWARNING)) {
    case IDRETRY:
      return FILEOP_RETRY;
    case IDIGNORE:
      return FILEOP_SKIP;
    default:
      return FILEOP_ABORT;
  }
}

UINT Replace(HWND owner, const std::u16string& text) {
  // No is the default button, so an unattended answer keeps the existing file. Only an explicit
  // Yes returns TRUE, which lets the copy go ahead.
  return MessageBoxW(owner, text.c_str(), u"Confirm File Replace", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES
             ? TRUE
             : FALSE;
}

}  // namespace

// The caller owns the returned context and frees it with SetupTermDefaultQueueCallback.
PVOID WINAPI SetupInitDefaultQueueCallback(HWND owner) {
  auto* context = new (std::nothrow) DefaultContext{owner};
  if (!context) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return context;
}

void WINAPI SetupTermDefaultQueueCallback(PVOID context) { delete static_cast<DefaultContext*>(context); }

UINT WINAPI SetupDefaultQueueCallbackW(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
  // A missing context is allowed; the boxes then have no owner.
  HWND owner = context ? static_cast<DefaultContext*>(context)->owner : nullptr;
  // What param1 points to depends on the notification. The cast alone reads nothing, and paths is
  // used only in the cases that pass a FILEPATHS_W.
  const auto* paths = reinterpret_cast<const FILEPATHS_W*>(param1);
  switch (notification) {
    case SPFILENOTIFY_STARTQUEUE:
    case SPFILENOTIFY_STARTSUBQUEUE:
    case SPFILENOTIFY_STARTDELETE:
    case SPFILENOTIFY_STARTRENAME:
    case SPFILENOTIFY_STARTCOPY:
      return FILEOP_DOIT;
    case SPFILENOTIFY_DELETEERROR:
      return AbortRetryIgnore(
          owner,
          u"The file " + Text(paths->Target) + u" could not be deleted (error " + ErrorText(paths->Win32Error) + u").",
          u"Delete Error");
    case SPFILENOTIFY_RENAMEERROR:
      return AbortRetryIgnore(
          owner,
          u"The file " + Text(paths->Source) + u" could not be renamed (error " + ErrorText(paths->Win32Error) + u").",
          u"Rename Error");
    case SPFILENOTIFY_COPYERROR:
      return AbortRetryIgnore(owner,
                              u"The file " + Text(paths->Source) + u" could not be copied to " + Text(paths->Target) +
                                  u" (error " + ErrorText(paths->Win32Error) + u").",
                              u"Copy Error");
    case SPFILENOTIFY_NEEDMEDIA: {
      // Here param1 is a SOURCE_MEDIA_W instead. This callback never supplies a new path, so Retry
      // makes the commit look for the source in the same place again.
      const auto* media = reinterpret_cast<const SOURCE_MEDIA_W*>(param1);
      return AbortRetryIgnore(owner,
                              u"Insert " + Text(media->Description) + u": the file " + Text(media->SourceFile) +
                                  u" is needed from " + Text(media->SourcePath) + u".",
                              u"Files Needed");
    }
    case SPFILENOTIFY_TARGETEXISTS:
      return Replace(owner,
                     u"The file " + Text(paths->Target) + u" exists. Replace it with " + Text(paths->Source) + u"?");
    case SPFILENOTIFY_TARGETNEWER:
      return Replace(owner,
                     u"The file " + Text(paths->Target) + u" is newer than " + Text(paths->Source) + u". Replace it?");
    case SPFILENOTIFY_LANGMISMATCH:
      return Replace(owner, u"The language of " + Text(paths->Source) + u" differs from that of " +
                                Text(paths->Target) + u". Replace it?");
    default:
      // The remaining notifications, such as the end of a copy or of the queue, need no decision.
      return NO_ERROR;
  }
}
