// The transport debug log, compiled into each transport library. Settings
// come from section "DebugMsg" of PRNSHARE.INI: the library's module key
// (message level), "LogDataLevel" (data-dump level), "LogFile" (messages;
// empty sends them to the debugger output) and "LogDataFile" (data dumps).
#pragma once

#include <cstdint>

// Message level bits (tested by the callers before each message).
#define DBG_ERROR 0x01
#define DBG_INFO 0x02
#define DBG_ENTRY 0x04
#define DBG_DETAIL 0x08
#define DBG_EXIT 0x10
#define DBG_SHARED 0x20
#define DBG_PREFIX_PROCESS 0x40  // process id, thread id and time before each message
#define DBG_NO_MODULE 0x80       // leave out the module name
// Data-dump level bits.
#define DBG_DATA_REQUEST 0x04
#define DBG_DATA_RESULT 0x08

// The levels of this library in this process.
extern uint16_t wDbWin;
extern uint16_t wDbLog;

// Once, at the library's start-up in a process.
void DBMSG_INIT(const char* moduleName);
// One message, built with the system's formatting; no line end is added.
// A message longer than the 512-character buffer is cut.
void DebugMsg(const char* format, ...);
// Appends text to the message log file.
void WriteLogFile(const char* text);
// Appends one traffic line to the data log file: tag, value, count and up
// to 32 bytes of data in hexadecimal.
void LogByteData(const char* tag, unsigned long value, const void* data, unsigned long count);
// The decimal digits at the start of text, in 16 bits (wrapping).
uint16_t fstrtou(const char* text);
// The sum of the tokens of a level value (delimiters " +,").
uint16_t DbgLevelSum(const char* text);
