// The named numbers of the printer-management client: results, PML types,
// commands, reply states, manager states and window messages.
#pragma once

#include <nt/user.h>

// Results (positive values are success; a get returns the value length).
#define PML_SUCCESS 1
#define PML_NOTHING 0
#define PML_NO_WINDOW (-2)  // also: no notification entries
#define PML_BAD_ARGUMENT (-3)
#define PML_NO_CHANNEL (-4)
#define PML_OUT_OF_MEMORY (-5)
#define PML_ERROR_STATUS_83 (-6)
#define PML_BUFFER_TOO_SMALL (-7)
#define PML_TIME_OUT (-8)
#define PML_BAD_REPLY (-9)
#define PML_LINK_LOST (-10)
#define PML_FAILED (-11)
#define PML_ERROR_STATUS_87 (-12)
#define PML_ERROR_STATUS_84 (-13)
#define PML_ERROR_STATUS_80 (-14)
#define PML_ERROR_STATUS_81 (-15)
#define PML_ERROR_STATUS_82 (-16)
#define PML_ERROR_STATUS_85 (-17)
#define PML_ERROR_STATUS_86 (-18)
#define PML_ERROR_STATUS_88 (-19)

// PML types of items.
#define PML_TYPE_OBJECT_ID 0
#define PML_TYPE_UNSIGNED 1
#define PML_TYPE_SIGNED 2
#define PML_TYPE_STRING 4
#define PML_TYPE_BINARY 5
#define PML_TYPE_PREFIX 6
#define PML_TYPE_UNSIGNED_7 7
#define PML_TYPE_UNSIGNED_8 8

// Command bytes.
#define PML_GET_REQUEST 0x00
#define PML_SET_REQUEST 0x04
#define PML_ENABLE_TRAP_REQUEST 0x05
#define PML_DISABLE_TRAP_REQUEST 0x06
#define PML_TRAP_REQUEST 0x07
#define PML_GET_REPLY 0x80
#define PML_SET_REPLY 0x84
#define PML_ENABLE_TRAP_REPLY 0x85
#define PML_DISABLE_TRAP_REPLY 0x86
#define PML_TRAP_REPLY 0x87
#define PML_REPLY_BIT 0x80

// Reply states of a port.
#define REPLY_WAITING 0
#define REPLY_RECEIVED 1
#define REPLY_DISCONNECTED 2
#define REPLY_TIMEOUT 3
#define REPLY_READ_FAILED 4

// Manager states.
#define PML_MANAGER_STOPPED 0
#define PML_MANAGER_RUNNING 2
#define PML_MANAGER_STOPPING 3

// Window messages and the kinds of a client notice.
#define PML_MLC_MESSAGE (WM_USER + 100)
#define PML_CLIENT_MESSAGE (WM_USER + 101)
#define PML_NOTICE_TRAP 0
#define PML_NOTICE_LINK_LOST 1

// Sizes.
#define PML_MAX_OBJECT_ID 12
#define PML_MAX_ITEM_DATA 1023
#define PML_VALUE_ROOM 1024
