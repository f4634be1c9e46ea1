/*
 * Adds checked, numbered and acknowledged datagrams on top of plain UDP sends. An outgoing
 * datagram waits in the pending queue until an acknowledgement names its sequence. Each sender
 * heard from has a ring of recent sequences, which both rejects repeats and lists what is still to
 * be acknowledged. Rely_Tick must be called regularly, since acknowledgements and resends go out
 * only from there. The state is global and has no lock, so calls belong on one thread.
 */
#include "network/net_reliable.h"

#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/text.h"
#include "foundation/timing.h"
#include "foundation/value_stream.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "network/net_protocol.h"
#include "network/net_table.h"

namespace {

constexpr float kAckInterval = 1.0f;
constexpr float kResendInterval = 3.0f;
constexpr int32_t kSeenRing = 255;

// One sender, told apart by address, port and socket together. Slots from acknowledged up to but
// not including write hold sequences still to be acknowledged. Empty slots are zero, and numbering
// starts at 1.
struct SRelyPeer {
  std::string address;
  int32_t port = 0;
  int32_t socketId = 0;
  uint32_t ring[kSeenRing] = {};
  uint8_t acknowledged = 0;
  uint8_t write = 0;
  int64_t lastAck = 0;
  int64_t lastHeard = 0;
};

// Owns its wrapped buffer: a record that leaves the queue for good has to go through DropPending.
struct SRelyPending {
  uint32_t sequence = 0;
  int32_t bufferId = -1;
  SBufferRef buffer;
  std::string host;
  int32_t port = 0;
  int32_t socketId = 0;
  int64_t lastSend = 0;
};

uint32_t g_Sequence = 1;
std::list<SRelyPeer> g_Peers;
std::deque<SRelyPending> g_RelyPending;

double Seconds(int64_t microseconds) { return double(microseconds) * 1e-6; }

void DropPending(SRelyPending& record) {
  if (Buffer_Resolve(record.buffer)) Buffer_Delete(record.buffer.index);
}

void Queue(SRelyPending record) {
  // Our own sends are bounded too: the oldest goes first.
  if (int32_t(g_RelyPending.size()) >= RELY_MAX_PENDING) {
    DropPending(g_RelyPending.front());
    g_RelyPending.pop_front();
  }
  g_RelyPending.push_back(std::move(record));
}

// A datagram of kind and sequence around the bytes, sent and queued: the send result.
int32_t SendWrapped(int32_t socketId, const char* host, int32_t port, uint8_t kind, const uint8_t* bytes,
                    int32_t size) {
  using namespace NetProtocol;
  const uint32_t sequence = g_Sequence++;
  const int32_t id = Buffer_Create(size + kRelyHeader, BUFFER_FAST, 1);
  IBuffer* buffer = Buffer_Get(id);
  if (!buffer) return -1;
  uint8_t* data = buffer->m_pData;
  PutWord(data, 0);
  PutWord(data + 4, kind);
  PutWord(data + 8, sequence);
  if (size > 0) memcpy(data + kRelyHeader, bytes, size_t(size));
  // The checksum covers everything after its own word, so it is computed last; a 20-byte payload
  // gives 28 checked bytes.
  PutWord(data, CRC32_Compute(data + 4, size + kRelyHeader - 4));
  const int32_t sent = Network_SendUdp(socketId, host, port, id, size + kRelyHeader, false);
  SRelyPending record;
  record.sequence = sequence;
  record.bufferId = id;
  record.buffer = Buffer_Ref(id);
  record.host = host ? host : "";
  record.port = port;
  record.socketId = socketId;
  record.lastSend = Timing_Time();
  // Queued whatever the send returned, so a first send that failed gets another try from
  // Rely_Tick.
  Queue(std::move(record));
  return sent;
}

// Equal positions mean nothing is waiting. Past the wrap, acknowledged 250 and write 3 give 3 +
// 255 - 250 = 8: slots 250 to 254 and 0 to 2.
int32_t Unacknowledged(const SRelyPeer& peer) {
  return peer.write >= peer.acknowledged ? peer.write - peer.acknowledged : peer.write + kSeenRing - peer.acknowledged;
}

}  // namespace

int32_t Rely_PeerCount() { return int32_t(g_Peers.size()); }
int32_t Rely_PendingCount() { return int32_t(g_RelyPending.size()); }

void Rely_Reset() {
  for (auto& record : g_RelyPending) DropPending(record);
  g_RelyPending.clear();
  g_Peers.clear();
  g_Sequence = 1;
}

int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, int32_t bufferId, int32_t size) {
  using namespace NetProtocol;
  IBuffer* buffer = Buffer_Get(bufferId);
  if (!buffer || size < 0 || size > buffer->UsedSize()) return -1;
  const std::vector<uint8_t> payload(buffer->m_pData, buffer->m_pData + size);
  const int32_t sent = SendWrapped(socketId, host, port, kRelyReliable, payload.data(), size);
  // Reports payload bytes only, so 32 bytes sent give 20; anything short of the header and one
  // payload byte gives -4.
  return sent < 13 ? -4 : sent - kRelyHeader;
}

// Returns 1 for a new sequence and 0 for one to ignore: a repeat, or a new sender when the peer
// list is full. A refused sender is not recorded, so it gets no acknowledgement.
int32_t Rely_RecordReceived(int32_t socketId, const char* sender, int32_t port, uint32_t sequence) {
  const int64_t now = Timing_Time();
  SRelyPeer* peer = nullptr;
  for (auto& p : g_Peers)
    if (p.port == port && p.socketId == socketId && p.address == sender) {
      peer = &p;
      break;
    }
  if (peer) {
    for (uint32_t s : peer->ring)
      if (s == sequence) {
        DebugConsole->Output("Already received packet %u from %s:%d\n", sequence, sender, port);
        peer->lastHeard = now;
        return 0;
      }
  } else {
    // Idle peers are forgotten; past the cap the sender is not taken.
    for (auto it = g_Peers.begin(); it != g_Peers.end();)
      it = now - it->lastHeard > RELY_PEER_IDLE_US ? g_Peers.erase(it) : std::next(it);
    if (int32_t(g_Peers.size()) >= RELY_MAX_PEERS) return 0;
    g_Peers.emplace_back();
    peer = &g_Peers.back();
    peer->address = sender;
    peer->port = port;
    peer->socketId = socketId;
    peer->lastAck = now;
  }
  peer->lastHeard = now;
  peer->ring[peer->write] = sequence;
  peer->write = uint8_t((peer->write + 1) % kSeenRing);
  return 1;
}

// The result points into the caller's bytes, past a header of 8 for a plain datagram or 12 for a
// reliable one. Null means there is nothing to deliver, which includes acknowledgements, as they
// are used up here.
const uint8_t* Rely_Receive(int32_t socketId, const uint8_t* bytes, int32_t length, const char* sender,
                            int32_t port) {
  using namespace NetProtocol;
  // Shorter than the smallest header: nothing to check or read.
  if (!bytes || length < kRelyPlainHeader) return nullptr;
  if (CRC32_Compute(bytes + 4, length - 4) != GetWord(bytes)) {
    DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", sender, port);
    return nullptr;
  }
  switch (bytes[4]) {
    case kRelyPlain:
      return bytes + kRelyPlainHeader;
    case kRelyReliable:
      if (length < kRelyHeader) return nullptr;
      return Rely_RecordReceived(socketId, sender, port, GetWord(bytes + 8)) ? bytes + kRelyHeader : nullptr;
    case kRelyAcks: {
      if (length < kRelyHeader) return nullptr;
      if (!Rely_RecordReceived(socketId, sender, port, GetWord(bytes + 8))) return nullptr;
      for (int32_t at = kRelyHeader; at + 4 <= length; at += 4) {
        const uint32_t acked = GetWord(bytes + at);
        for (auto it = g_RelyPending.begin(); it != g_RelyPending.end(); ++it)
          if (it->sequence == acked) {
            DropPending(*it);
            // Erasing invalidates the deque's iterators, so the search has to stop here.
            g_RelyPending.erase(it);
            break;
          }
      }
      return nullptr;
    }
    default:
      DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", sender, port);
      return nullptr;
  }
}

void Rely_Tick() {
  using namespace NetProtocol;
  const int64_t now = Timing_Time();
  for (auto& peer : g_Peers) {
    const int32_t count = Unacknowledged(peer);
    if (float(Seconds(now - peer.lastAck)) <= kAckInterval || count < 1) continue;
    std::vector<uint8_t> acks;
    acks.reserve(size_t(count) * 4);
    for (int32_t p = peer.acknowledged; p != peer.write; p = (p + 1) % kSeenRing) {
      uint8_t word[4];
      PutWord(word, peer.ring[p]);
      acks.insert(acks.end(), word, word + 4);
    }
    // Acknowledgements go through the same queue as data, so a lost one is sent again too.
    SendWrapped(peer.socketId, peer.address.c_str(), peer.port, kRelyAcks, acks.data(), int32_t(acks.size()));
    peer.acknowledged = peer.write;
    peer.lastAck = now;
  }
  // Sends and resends join at the back, so testing the front is enough. A record that cannot be
  // sent is dropped and the next one tried; one successful resend ends the loop until the next
  // call.
  while (!g_RelyPending.empty() && float(Seconds(now - g_RelyPending.front().lastSend)) > kResendInterval) {
    SRelyPending record = std::move(g_RelyPending.front());
    g_RelyPending.pop_front();
    IBuffer* buffer = Buffer_Resolve(record.buffer);
    const int32_t sent =
        buffer ? Network_SendUdp(record.socketId, record.host.c_str(), record.port, record.bufferId,
                                 buffer->UsedSize(), false)
               : -1;
    if (sent < 0) {
      DropPending(record);
      continue;
    }
    record.lastSend = now;
    g_RelyPending.push_back(std::move(record));
    break;
  }
}
