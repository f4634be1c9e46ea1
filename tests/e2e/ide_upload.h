// What the end-to-end debugger tests read of the IDE's replies: the
// structure upload chunk by chunk and the frame status with its profiler block.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ide_client.h"

struct SUpload {
  std::vector<uint32_t> tags;
  std::map<std::string, std::vector<uint8_t>> code;  // unit name -> bytecode
  std::map<std::string, uint64_t> eventAddress;      // code unit name -> address (OBJ_)
  std::map<int32_t, std::string> globals;            // slot -> name
  std::vector<std::string> rooms;
  std::map<std::string, uint64_t> scriptAddress;     // script name -> code address (SCRT)
  bool whole = false;                                // parsed to exactly the packet's end
};

inline SUpload ParseUpload(const std::vector<uint8_t>& bytes) {
  SUpload u;
  CWireReader r(bytes);
  if (r.U32() != NetProtocol::kDebugMagic || r.U32() != bytes.size() || r.U32() != 2) return u;
  u.tags.push_back(r.U32());  // VER_
  if (r.U32() != 8 || r.U32() != 3) return u;
  u.tags.push_back(r.U32());  // CODE
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
    r.U32();
    const std::string name = r.String();
    const uint32_t size = r.U32();
    u.code[name] = r.Bytes(size);
    r.Bytes((4 - size % 4) % 4);
  }
  u.tags.push_back(r.U32());  // OBJ_
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
    for (int k = 0; k < 6; ++k) r.U32();
    r.String();
    for (int type = 0; type < 15; ++type)
      for (uint32_t e = r.U32(), k = 0; r.Ok() && k < e; ++k) {
        r.U32();
        r.U32();
        const uint64_t address = r.U64();
        u.eventAddress[r.String()] = address;
      }
  }
  u.tags.push_back(r.U32());  // SCRT
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
    uint64_t address = 0;
    if (r.U32() != 0xFFFFFFFFu) {
      address = r.U64();
      r.U64();
    }
    u.scriptAddress[r.String()] = address;
  }
  u.tags.push_back(r.U32());  // FUNC (version-2 content)
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) r.String();
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
    const int32_t slot = r.S32();
    u.globals[slot] = r.String();
  }
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
    r.S32();
    r.String();
  }
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
    r.String();
    for (uint32_t c = r.U32(), k = 0; r.Ok() && k < c; ++k) {
      r.S32();
      r.String();
    }
  }
  u.tags.push_back(r.U32());  // CCOD
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
    u.rooms.push_back(r.String());
    if (r.U32() != 0xFFFFFFFFu) r.U64();
    for (uint32_t c = r.U32(), k = 0; r.Ok() && k < c; ++k) {
      r.U32();
      r.U64();
      r.String();
      r.U32();
    }
  }
  u.tags.push_back(r.U32());  // TMLN
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
    r.String();
    for (uint32_t c = r.U32(), k = 0; r.Ok() && k < c; ++k) {
      r.U32();
      r.U32();
      r.U64();
    }
  }
  u.whole = r.AtEnd();
  return u;
}

// Frame status (version-2 content): paused, echoed word, samples, fps,
// memory, 0, tags, output text.
struct SFrameStatus {
  bool ok = false;
  uint32_t paused = 0, word = 0;
  std::vector<std::string> tags;
  std::string output;
  int32_t profiledFrames = -1, profilerNodes = 0;
};
inline SFrameStatus FrameStatus(CIdeClient& ide, uint32_t word, uint32_t flags = 0) {
  SFrameStatus s;
  std::vector<uint8_t> reply;
  if (!ide.Ask(1, CPayload().U32(word).U32(flags).b, reply)) return s;
  CWireReader r(reply);
  r.U32();
  r.U32();
  if (r.U32() != 1) return s;
  s.paused = r.U32();
  s.word = r.U32();
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) r.F32();
  r.S32();
  r.U32();
  r.U64();
  for (uint16_t n = r.U16(), i = 0; r.Ok() && i < n; ++i) {
    r.U16();
    s.tags.push_back(r.String());
  }
  s.output = r.String();
  // The profiler's block: frames, then (when any) the times, the node tree
  // and the per-frame record flag.
  s.profiledFrames = r.S32();
  if (s.profiledFrames > 0) {
    for (int i = 0; i < 3; ++i) r.F32();
    const int32_t nodes = r.S32();
    if (nodes >= 2)
      for (int32_t i = 0; r.Ok() && i < nodes * 5; ++i) r.U32();
    s.profilerNodes = nodes;
    if (r.U32() != 0) return s;  // per-frame records: not kept for this content
  }
  s.ok = r.AtEnd();
  return s;
}

// Ends a session whose game runs on to --max-frames (game_end does nothing on
// this platform): frame limiting off (the frame status's flag 2), so the
// frames left run back to back instead of at the game's speed; then waits
// for the run to end and close the connection.
inline bool FinishUnpaced(CIdeClient& ide) {
  FrameStatus(ide, 0, 2);
  return ide.ClosedByPeer();
}

