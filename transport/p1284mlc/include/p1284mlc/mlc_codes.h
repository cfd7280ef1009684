// The named numbers of the MLC transport: results of the exports, packet
// statuses, commands awaited, the companion program's messages and the
// poll-timer commands.
#pragma once

#include <cstdint>

#include <nt/user.h>

// Results of the exports (1 success; reads and writes return byte counts).
#define MLC_SUCCESS 1
#define MLC_BAD_PORT (-1)
#define MLC_BAD_CHANNEL_TYPE (-2)
#define MLC_NOT_A_WINDOW (-3)
#define MLC_NO_FREE_CHANNEL (-4)
#define MLC_SOCKET_CONFIG_FAILED (-5)
#define MLC_DEVICE_FAILURE (-6)
#define MLC_INIT_FAILED (-7)
#define MLC_OUT_OF_MEMORY (-8)
#define MLC_BAD_LENGTH (-9)
#define MLC_INVALID_HANDLE (-10)
#define MLC_NO_STREAM_BUFFER (-11)
#define MLC_OPEN_FAILED (-12)
#define MLC_CLOSE_FAILED (-13)
#define MLC_BUFFER_TOO_SMALL (-14)
#define MLC_NO_MESSAGE (-15)
#define MLC_TIME_OUT (-16)
#define MLC_WRITE_FAILURE (-17)
#define MLC_CANNOT_SEND_NOW (-18)
#define MLC_UNRECOVERABLE_ERROR (-19)
#define MLC_DEVICE_ID_MISMATCH (-20)
#define MLC_DEVICE_ID_TOO_SHORT (-21)

// Packet statuses.
#define MLC_PACKET_SUCCESSFUL 1
#define MLC_PACKET_FAILED 3
#define MLC_PACKET_NOTHING 4

// bLastMlcCommand: the command whose reply is awaited.
#define MLC_INIT 0x00
#define MLC_OPEN_CHANNEL 0x01
#define MLC_CLOSE_CHANNEL 0x02
#define MLC_CREDIT 0x03
#define MLC_CREDIT_REQUEST 0x04
#define MLC_DEBIT 0x05
#define MLC_CONFIG_SOCKET 0x07
#define MLC_EXIT 0x08
#define MLC_ERROR 0x7F
#define MLC_ERROR_PENDING 127
#define NO_COMMAND 255

#define MLC_HOST_REVISION 3

// Channel types.
#define MLC_STREAM_CHANNEL 1
#define MLC_MESSAGE_CHANNEL 2

// Channel events.
#define MLC_READ_STREAM 256
#define MLC_SEND_CREDIT 257
#define MLC_READ_MESSAGE 258
#define MLC_DISCONNECT 259

// The companion program's window, and the poll-timer state that names the
// command last sent to it.
#define WM_MLC_POLL_TIMER (WM_USER + 101)
#define WM_MLC_POLL_NOW (WM_USER + 102)
#define MLC_TIMER_STOP 17
#define MLC_TIMER_SHORT 18
#define MLC_TIMER_LONG 19
// Wait windows and call-back windows.
#define WM_MLC_WAIT_EVENT (WM_USER + 200)
#define WM_MLC_CALLBACK (WM_USER + 202)
#define HIDDEN_DISCONNECT_LPT1 (WM_USER + 203)

// Port-access error of a read or write that timed out.
#define MLC_CE_PTO 512
