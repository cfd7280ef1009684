// The setup file queue: copies and deletes queued, then committed in one go
// with a notification per step to the caller's callback, and the reboot
// prompt.
//
// Copy-style decisions compare a file's version; the platform's files carry
// no version resource, so a file's version is its last write time. A target
// that a process holds locked (a lock on the host file) is in use: its copy
// goes to a temporary file beside it and replaces it at the next reboot of
// the machine (plat/setup.h), and the queue then recommends a reboot. A
// delete of a file in use is a delete error. Deletes run before copies, each
// in queue order.
#pragma once

#include <nt/base.h>

typedef PVOID HSPFILEQ;

// Copy styles.
#define SP_COPY_DELETESOURCE 0x00000001  // the source goes after its copy
#define SP_COPY_REPLACEONLY 0x00000002   // only over an existing target
#define SP_COPY_NEWER 0x00000004         // a newer target is notified (TARGETNEWER)
#define SP_COPY_NEWER_OR_SAME SP_COPY_NEWER
#define SP_COPY_NOOVERWRITE 0x00000008  // an existing target is notified (TARGETEXISTS)
#define SP_COPY_NODECOMP 0x00000010
#define SP_COPY_LANGUAGEAWARE 0x00000020  // files carry no language: no effect
#define SP_COPY_SOURCE_ABSOLUTE 0x00000040
#define SP_COPY_SOURCEPATH_ABSOLUTE 0x00000080
#define SP_COPY_IN_USE_NEEDS_REBOOT 0x00000100
#define SP_COPY_FORCE_IN_USE 0x00000200  // always through the reboot
#define SP_COPY_NOSKIP 0x00000400
#define SP_COPY_FORCE_NOOVERWRITE 0x00001000  // an existing target is kept silently
#define SP_COPY_FORCE_NEWER 0x00002000        // a newer target is kept silently
#define SP_COPY_WARNIFSKIP 0x00004000
#define SP_COPY_NOBROWSE 0x00008000
#define SP_COPY_NEWER_ONLY 0x00010000  // only a strictly newer source is copied

// Notifications. Parameter 1 of the file notifications is a FILEPATHS_W*,
// of NEEDMEDIA a SOURCE_MEDIA_W*; parameter 2 of COPYERROR and NEEDMEDIA is
// a buffer of MAX_PATH characters for a new source folder (answer
// FILEOP_NEWPATH); parameter 2 of QUEUESCAN is nonzero for a delayed file.
#define SPFILENOTIFY_STARTQUEUE 0x00000001
#define SPFILENOTIFY_ENDQUEUE 0x00000002
#define SPFILENOTIFY_STARTSUBQUEUE 0x00000003
#define SPFILENOTIFY_ENDSUBQUEUE 0x00000004
#define SPFILENOTIFY_STARTDELETE 0x00000005
#define SPFILENOTIFY_ENDDELETE 0x00000006
#define SPFILENOTIFY_DELETEERROR 0x00000007
#define SPFILENOTIFY_STARTRENAME 0x00000008
#define SPFILENOTIFY_ENDRENAME 0x00000009
#define SPFILENOTIFY_RENAMEERROR 0x0000000A
#define SPFILENOTIFY_STARTCOPY 0x0000000B
#define SPFILENOTIFY_ENDCOPY 0x0000000C
#define SPFILENOTIFY_COPYERROR 0x0000000D
#define SPFILENOTIFY_NEEDMEDIA 0x0000000E
#define SPFILENOTIFY_QUEUESCAN 0x0000000F
#define SPFILENOTIFY_FILEOPDELAYED 0x00000014
#define SPFILENOTIFY_LANGMISMATCH 0x00010000
#define SPFILENOTIFY_TARGETEXISTS 0x00020000
#define SPFILENOTIFY_TARGETNEWER 0x00040000

// Answers. TARGETEXISTS and TARGETNEWER take TRUE (copy) or FALSE (keep).
#define FILEOP_ABORT 0
#define FILEOP_DOIT 1
#define FILEOP_RETRY FILEOP_DOIT
#define FILEOP_SKIP 2
#define FILEOP_NEWPATH 4

// FILEPATHS_W.Flags: the operation.
#define FILEOP_COPY 0
#define FILEOP_RENAME 1
#define FILEOP_DELETE 2

// SetupPromptReboot's bits; -1 is failure.
#define SPFILEQ_FILE_IN_USE 0x00000001
#define SPFILEQ_REBOOT_RECOMMENDED 0x00000002
#define SPFILEQ_REBOOT_IN_PROGRESS 0x00000004

struct FILEPATHS_W {
  LPCWSTR Target;
  LPCWSTR Source;  // null for a delete
  UINT Win32Error;
  DWORD Flags;
};

struct SOURCE_MEDIA_W {
  LPCWSTR Reserved;
  LPCWSTR Tagfile;
  LPCWSTR Description;
  LPCWSTR SourcePath;
  LPCWSTR SourceFile;
  DWORD Flags;
};

typedef UINT(CALLBACK* PSP_FILE_CALLBACK_W)(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);

// INVALID_HANDLE_VALUE when no queue can be made.
WINBASEAPI HSPFILEQ WINAPI SetupOpenFileQueue(void);
WINBASEAPI BOOL WINAPI SetupCloseFileQueue(HSPFILEQ queue);
// The source is root\path\file (separators added where missing); a null
// target file name keeps the source's. ERROR_INVALID_HANDLE for a bad queue,
// ERROR_INVALID_PARAMETER without a source file name or target folder.
WINBASEAPI BOOL WINAPI SetupQueueCopyW(HSPFILEQ queue, LPCWSTR sourceRoot, LPCWSTR sourcePath, LPCWSTR sourceFile,
                                       LPCWSTR sourceDescription, LPCWSTR sourceTagfile, LPCWSTR targetDirectory,
                                       LPCWSTR targetFile, DWORD copyStyle);
// The file part1\part2 (part2 may be null).
WINBASEAPI BOOL WINAPI SetupQueueDeleteW(HSPFILEQ queue, LPCWSTR part1, LPCWSTR part2);
// Runs the queue once. FALSE with ERROR_CANCELLED when the callback aborted;
// skipped files count as done. A queue is committed at most once.
WINBASEAPI BOOL WINAPI SetupCommitFileQueueW(HWND owner, HSPFILEQ queue, PSP_FILE_CALLBACK_W callback, PVOID context);

// The default callback asks the root's responder (message boxes): errors and
// missing media with Abort/Retry/Ignore (Ignore skips; default Abort), a
// newer or existing target with Yes/No to replace it (default No).
WINBASEAPI PVOID WINAPI SetupInitDefaultQueueCallback(HWND owner);
WINBASEAPI void WINAPI SetupTermDefaultQueueCallback(PVOID context);
WINBASEAPI UINT WINAPI SetupDefaultQueueCallbackW(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR param2);

// With scanOnly: SPFILEQ_REBOOT_RECOMMENDED when a committed queue delayed a
// file to the reboot, else 0 (the caller asks later). Otherwise, for a queue
// that needs it or for no queue, the responder is asked whether to restart
// now (Yes/No); Yes records a reboot request in the root and adds
// SPFILEQ_REBOOT_IN_PROGRESS. -1 for a bad queue.
WINBASEAPI INT WINAPI SetupPromptReboot(HSPFILEQ queue, HWND owner, BOOL scanOnly);
