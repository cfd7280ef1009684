// The MLC link protocol, link start and reset, channels and their data.
// Everything here runs under the port lock of the port it names (taken
// again where needed: the lock nests per thread).
#pragma once

#include <cstdint>

#include <nt/kernel.h>
#include <nt/user.h>

#include "mlc_records.h"

namespace mlc {

// Packets (the link layer).
int SendPacket(BYTE port, const BYTE* bytes, WORD count);
int SendHeaderPacket(BYTE port, BYTE hostSocket, BYTE periSocket, WORD length, BYTE credit, BYTE control);
int SendErrorPacket(BYTE port, BYTE code, BOOL flush);
int MultiVCOMMRead(BYTE port, BYTE* buffer, DWORD count, DWORD ms, DWORD* read);
int PollForData(BYTE port, BYTE* hostSocket, BYTE* periSocket, BYTE* command, WORD* length, BYTE contextHsid);
int ReceivePacket(BYTE port, int unused, BYTE contextHsid, BYTE expected, BOOL errorOnTimeout, DWORD ms);
int ProcessMLCPacket(BYTE port, WORD payloadLength, BYTE* command, BYTE contextHsid);
int MLCIssueCredit(BYTE port, BYTE hostSocket, BYTE periSocket, WORD credit);
int MLCCreditRequest(BYTE port, BYTE hostSocket, BYTE periSocket, WORD asked);

// Link start, sockets and reset.
LONG MLCInit(BYTE port);
LONG GetSocketInfo(BYTE port, BYTE periSocket, BYTE statusLevel);
void StartAllOverAgain(BYTE port, BOOL closeCompanion);

// Channels.
LONG AllocateSpaceForChannel(BYTE port, PerPortInfo* record, BYTE type);
void FreeChannel(BYTE port, BYTE slot);
LONG CloseChannel(WORD handle, BOOL sendClose, BOOL notifyOwner);
LONG MLCLocalPoll(WORD autoPing, WORD pollType);
// Delivers a channel event by the first of: wait window, owner window,
// call-back window; high is the high word of the notice.
void DeliverEvent(BYTE port, void* record, WORD event, WORD high);

// Stream channels.
LONG CopyStreamData(WORD handle, BYTE* buffer, LONG length, WORD block, DWORD ms);
LONG WriteStreamData(WORD handle, const BYTE* buffer, LONG length, WORD block, DWORD ms);
int ProcessStreamData(BYTE port, StreamChannel* record, const BYTE* header);
int AddStreamCredits(BYTE port, StreamChannel* record, WORD credit);
int GrantAnyCredits(BYTE port, StreamChannel* record);
LONG RequestStreamCredits(BYTE port, StreamChannel* record);

// Message channels.
LONG CopyPacketData(WORD handle, BYTE* buffer, LONG length, WORD block, DWORD ms);
LONG WritePacketData(WORD handle, const BYTE* data, LONG size, WORD block);
int ProcessMessagePacket(BYTE port, MessageChannel* record, const BYTE* header);
LONG QueueMessage(BYTE port, MessageChannel* record, const BYTE* data, WORD size);
LONG SendNextMessage(BYTE port, MessageChannel* record);

// Diagnostics.
BOOL PingVcomm(BYTE port);
int MultiReadCreditGrant(BYTE port, BYTE hostSocket, BYTE periSocket, BYTE* buffer, DWORD count, DWORD ms,
                         DWORD* read);

// A slot's record, locked for the holder's lifetime.
class ChannelRef {
 public:
  ChannelRef(BYTE port, BYTE slot);
  ~ChannelRef();
  ChannelRef(const ChannelRef&) = delete;
  ChannelRef& operator=(const ChannelRef&) = delete;
  uint8_t* get() const { return record_; }
  BYTE type() const { return record_ ? record_[0] : 0; }
  StreamChannel* stream() const { return reinterpret_cast<StreamChannel*>(record_); }
  MessageChannel* message() const { return reinterpret_cast<MessageChannel*>(record_); }
  DWORD block() const { return block_; }

 private:
  BYTE port_;
  DWORD block_;
  uint8_t* record_;
};

// A port's SocketInfo entry, locked for the holder's lifetime.
class SocketRef {
 public:
  SocketRef(BYTE port, WORD index);
  ~SocketRef();
  SocketRef(const SocketRef&) = delete;
  SocketRef& operator=(const SocketRef&) = delete;
  SocketInfo* get() const { return info_; }

 private:
  BYTE port_;
  SocketInfo* info_;
};

// The peripheral-to-host data size of a channel's socket, 0 when unknown.
WORD PtoHSize(BYTE port, WORD socketIndex);

}  // namespace mlc
