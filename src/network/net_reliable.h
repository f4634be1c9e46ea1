// Reliable datagrams: every datagram carries a CRC-32 and a kind; reliable
// ones carry a sequence number and are resent until acknowledged; duplicates
// and corrupt datagrams are dropped. No ordering.
#pragma once

#include <cstdint>

// Sends size bytes of the buffer as one reliable datagram: size, or -4 when
// the send result is below 13.
int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, int32_t bufferId, int32_t size);
// Checks and unwraps one datagram: the payload inside it, or null.
const uint8_t* Rely_Receive(int32_t socketId, const uint8_t* bytes, int32_t length, const char* sender,
                            int32_t port);
// 1 new, 0 duplicate (or no room for another peer).
int32_t Rely_RecordReceived(int32_t socketId, const char* sender, int32_t port, uint32_t sequence);
void Rely_Tick();
// Forgets every peer and pending datagram.
void Rely_Reset();
// Bounds: peers at once, idle time before a peer is forgotten, pending datagrams.
constexpr int32_t RELY_MAX_PEERS = 1024;
constexpr int64_t RELY_PEER_IDLE_US = 60'000'000;
constexpr int32_t RELY_MAX_PENDING = 4096;
int32_t Rely_PeerCount();
int32_t Rely_PendingCount();
