// What the IDE debugger reads of the game and asks of the runner: the first
// start, restart, frame limiting, the profiler, and the object types, rooms
// and timelines of the structure upload.
#include "runner/debugger_links.h"

#include "interpreter/code_unit.h"
#include "library/buffer.h"
#include "network/debug_game.h"
#include "network/debug_wire.h"
#include "runner/game_loop.h"
#include "runner/physics_loader.h"
#include "runner/profiler.h"
#include "runner/room_commands.h"
#include "runner/run_state.h"
#include "world/events.h"
#include "world/object_types.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/timelines.h"

namespace {

uint64_t AddressOf(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }
// Null when there is no unit or it holds no code, which AddressOf then turns into 0.
const uint8_t* CodeBytesOf(const CCodeUnit* unit) { return unit && unit->code ? unit->code->code : nullptr; }

void WriteObjects(CDebugWriter& out) {
  // The number of objects is known only after the walk, so a slot is reserved here and patched at
  // the end.
  const size_t at = out.Placeholder();
  uint32_t count = 0;
  Object_ForEach([&](CGameObject* object) {
    ++count;
    out.U32(uint32_t(object->m_index));
    // The upload has its own flag bits, rebuilt here rather than copied from m_flags: a solid,
    // persistent object sends 1 | 4 = 5.
    uint32_t flags = 0;
    if (object->m_flags & OBJECT_FLAG_SOLID) flags |= 1;
    if (object->m_flags & OBJECT_FLAG_VISIBLE) flags |= 2;
    if (object->m_flags & OBJECT_FLAG_PERSISTENT) flags |= 4;
    out.U32(flags);
    out.U32(uint32_t(object->m_spriteIndex));
    out.U32(uint32_t(object->m_maskIndex));
    out.U32(uint32_t(object->m_depth));
    out.U32(uint32_t(object->m_parentIndex));
    out.String(object->m_pName);
    for (int32_t type = 0; type < 15; ++type) {
      const auto& table = object->m_events[type];
      const size_t countAt = out.Placeholder();
      uint32_t present = 0;
      for (int32_t sub = 0; sub < table.count; ++sub) {
        CObjectEvent* event = table.entries ? table.entries[sub] : nullptr;
        if (!event || !event->IsLoaded()) continue;
        ++present;
        // The subtype goes with each event because skipped slots leave gaps: with only entries 0
        // and 3 loaded, the table sends subtypes 0 and 3 and a count of 2.
        out.U32(uint32_t(sub));
        out.U32(uint32_t(event->m_pCode ? event->m_pCode->index : -1));
        out.U64(AddressOf(CodeBytesOf(event->m_pCode)));
        out.String(event->m_pCode ? event->m_pCode->name : nullptr);
      }
      out.Patch(countAt, present);
    }
  });
  out.Patch(at, count);
}

// A null room still sends an entry (null name, no creation code, no instances), so the entries
// match the room count sent first.
void WriteCreationCode(CDebugWriter& out, const char* (*instanceName)(uint32_t)) {
  const int32_t rooms = Room_Count();
  out.U32(uint32_t(rooms));
  uint32_t written = 0;
  for (int32_t r = 0; r < rooms; ++r) {
    CGameRoom* room = Room_Get(r);
    out.String(room ? room->m_pName : nullptr);
    CCodeUnit* creation = room ? room->m_pCreationCode : nullptr;
    if (creation && creation->index >= 0) {
      out.U32(uint32_t(creation->index));
      out.U64(AddressOf(CodeBytesOf(creation)));
    } else {
      // No address follows this marker, unlike the events and timeline moments, which send an
      // address of 0 after their -1.
      out.U32(0xFFFFFFFFu);
    }
    const size_t at = out.Placeholder();
    uint32_t n = 0;
    if (room && room->m_hasInstanceRecords) {
      for (const RoomInstanceRecord& record : room->m_instanceRecords) {
        if (record.id < 0 || record.creationCode < 0) continue;
        CCodeUnit* unit = Code_GetCodeUnit(record.creationCode);
        if (!unit || unit->index == -1) continue;
        out.U32(uint32_t(unit->index));
        out.U64(AddressOf(CodeBytesOf(unit)));
        // The name is looked up by the number of records written so far over all rooms, not by
        // record id: if the first room writes two, the next room's first record asks for name 2.
        // Skipped records use up no number.
        out.String(instanceName(written));
        out.U32(uint32_t(record.id));
        ++written;
        ++n;
      }
    }
    out.Patch(at, n);
  }
}

void WriteTimelines(CDebugWriter& out) {
  const int32_t count = TimeLine_Count();
  out.U32(uint32_t(count));
  for (int32_t t = 0; t < count; ++t) {
    out.String(TimeLine_GetName(t));
    CTimeLine* timeline = TimeLine_Get(t);
    // A missing timeline sends 0 moments, which keeps the entries in step with the count.
    const int32_t moments = timeline ? timeline->GetMomentCount() : 0;
    out.U32(uint32_t(moments));
    for (int32_t m = 0; m < moments; ++m) {
      out.U32(uint32_t(timeline->GetMomentTime(m)));
      const TimeLineAction action = timeline->GetMomentEvent(m);
      // A script action has no event to read, so it goes out like a moment without code: index -1
      // and address 0.
      CObjectEvent* event = action && !TimeLine_IsScript(action) ? TimeLine_EventOf(action) : nullptr;
      CCodeUnit* unit = event ? event->m_pCode : nullptr;
      out.U32(uint32_t(unit ? unit->index : -1));
      out.U64(AddressOf(CodeBytesOf(unit)));
    }
  }
}

// The profiler's block of the frame status, as its buffer writer lays it out.
void WriteProfiler(CDebugWriter& out) {
  IBuffer block;
  CProfiler::WriteToBuffer(&block);
  // An empty block adds nothing to the output, not even a length.
  if (block.m_pData && block.m_UsedSize > 0) out.Raw(block.m_pData, size_t(block.m_UsedSize));
}

}  // namespace

// Registration only hands over functions; StartGame and the writers above run when a hook is
// called.
void Runner_RegisterDebuggerHooks() {
  Debug_SetGameHooks({
      .startFirstRoom =
          [] {
            // An object-runtime game meets the debugger while its scripts
            // are prepared: its first room waits for the run's start.
            if (!Run_Active) {
              // Only the request is noted: Run_DebuggerPause keeps its value on this path.
              Run_DebuggerStartPending = true;
              return;
            }
            // Cleared first, so StartGame does not begin with the debugger's pause still set.
            Run_DebuggerPause = false;
            StartGame();
          },
      .restart = Command_GameRestart,
      .setFrameLimit = [](bool on) { Run_FrameLimiting = on; },
      .setProfiler = [](bool on) { CProfiler::SetEnabled(on); },
      .suspendProfiler = [](bool suspended) { CProfiler::SetSuspended(suspended); },
      .writeProfiler = WriteProfiler,
      .writeObjects = WriteObjects,
      .writeCreationCode = WriteCreationCode,
      .writeTimelines = WriteTimelines,
      .physicsOpen = PhysicsModule_Loaded,
  });
}
