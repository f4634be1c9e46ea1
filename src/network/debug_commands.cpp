/*
 * Takes one debugger packet at a time through Debug_ProcessPacket, which picks the command word
 * out of the header and either acts on the game (pause, step, breakpoints) without a reply or
 * builds a reply and sends it. Requests for data go through Debug_ReadCommand, which Batch calls
 * again for its sub-commands so that several answers share one reply. Handlers read from a
 * CDebugReader and append to a CDebugWriter, so the order of their reads and writes is the wire
 * format. Watches and breakpoint conditions share one path: Debug_ReadWatch patches ids into the
 * bytecode, then Debug_EvaluateWatch runs it in the current frame.
 */
#include "network/debug_commands.h"

#include <cstring>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_break.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_instances.h"
#include "network/debug_data.h"
#include "network/debug_game.h"
#include "network/debug_interface.h"
#include "network/debug_server.h"
#include "network/debug_watch.h"
#include "network/debug_wire.h"
#include "network/net_protocol.h"
#include "network/net_socket.h"

namespace {

// Kept from one packet to the next, so BeginReply has to clear it before a new reply is built.
CDebugWriter g_reply;

// The header is three words: magic at byte 0, total size at byte 4, command at byte 8. The size is
// not known yet, so a zero holds its place until SendReply patches it.
void BeginReply(CDebugWriter& out, uint32_t command) {
  out.Clear();
  out.U32(NetProtocol::kDebugMagic);
  out.U32(0);
  out.U32(command);
}
// The size counts the 12 header bytes too: a ping, whose payload is one word, goes out with size
// 16.
void SendReply(ztSocket* client, CDebugWriter& out) {
  out.Patch(4, uint32_t(out.Size()));
  client->Send(out.Data(), int(out.Size()));
}

// Code offsets a fix-up names: the word at offset + 4 (or - 4) inside the code.
bool WordFits(const std::vector<uint8_t>& code, int64_t at) { return at >= 0 && at + 4 <= int64_t(code.size()); }
// GetAt and PutAt check no bounds; callers test the same position with WordFits first.
uint32_t GetAt(const std::vector<uint8_t>& code, int64_t at) { return NetProtocol::GetWord(code.data() + at); }
void PutAt(std::vector<uint8_t>& code, int64_t at, uint32_t v) { NetProtocol::PutWord(code.data() + at, v); }

}  // namespace

// Counts are tested against the input left before their loops run, so an absurd count ends the
// read early. A false return can leave the watch half filled, and callers then drop it.
bool Debug_ReadWatch(CDebugReader& in, SDebugWatch& watch) {
  in.String();  // the name, not used
  const uint32_t length = in.U32();
  const uint8_t* code = in.Bytes(length);
  // Bytecode is made of 4-byte words: a length of 12 passes, 10 is refused.
  if (!code || length % 4 != 0) return false;
  watch.code.assign(code, code + length);
  const uint32_t variableGroups = in.U32();
  if (!in.Fits(variableGroups, 8)) return false;
  for (uint32_t g = 0; g < variableGroups; ++g) {
    const std::string name = in.String();
    const uint32_t n = in.U32();
    if (!in.Fits(n, 8)) return false;
    for (uint32_t k = 0; k < n; ++k) {
      const int32_t scope = in.S32();
      const uint32_t offset = in.U32();
      // The operand word at offset + 4 lies within the code (offset + 8 at most
      // its size); an instruction at offset 0, the watch of a lone variable, is fine.
      if (!WordFits(watch.code, int64_t(offset) + 4)) return false;
      // The watch carries names, not ids, so the id is looked up in the running game. The lookup
      // is made per use because the same name can come with a different scope.
      const int32_t id = Code_Variable_FindId(name.c_str(), scope);
      const int64_t at = int64_t(offset) + 4;
      // The top four bits of the operand stay as sent and the low 28 take the id: 0xA0000000 with
      // id 5 becomes 0xA0000005.
      PutAt(watch.code, at, (GetAt(watch.code, at) & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu));
    }
  }
  const uint32_t functionGroups = in.U32();
  if (!in.Fits(functionGroups, 8)) return false;
  for (uint32_t g = 0; g < functionGroups; ++g) {
    const std::string name = in.String();
    const uint32_t n = in.U32();
    if (!in.Fits(n, 4)) return false;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t offset = in.U32();
      if (!WordFits(watch.code, int64_t(offset) + 4)) return false;
      // The index starts at -1, which is what gets stored if the lookup does not set it. Unlike a
      // variable operand, the whole word is replaced.
      int32_t index = -1;
      Code_Function_Find(name.c_str(), index);
      PutAt(watch.code, int64_t(offset) + 4, uint32_t(index));
    }
  }
  const uint32_t strings = in.U32();
  if (!in.Fits(strings, 4)) return false;
  for (uint32_t s = 0; s < strings; ++s) watch.strings.push_back(in.String());
  const uint32_t patches = in.U32();
  if (!in.Fits(patches, 4)) return false;
  for (uint32_t p = 0; p < patches; ++p) {
    const uint32_t offset = in.U32();
    // The instruction word before the operand at offset: offset at least 4.
    if (offset < 4 || !WordFits(watch.code, int64_t(offset) - 4)) return false;
    // The offset names the operand, but the word before it is rewritten: offset 8 changes bytes 4
    // to 7 and leaves the operand as it was.
    PutAt(watch.code, int64_t(offset) - 4, 0xC0070000u);
  }
  // Catches a read past the end that had no test of its own, such as a cut-off string in the last
  // table.
  return in.Ok();
}

namespace {
// What one evaluation may run: far more than an expression needs (a watch
// that sums a list of tens of thousands of entries fits), few enough that
// the game's thread is back within a fraction of a second.
constexpr int64_t kEvaluationInstructions = 1000000;
}  // namespace

// Wraps a copy of the bytecode in a temporary code unit, runs it with the current frame's self,
// other and locals, and puts the error settings back afterwards. The caller clears the result,
// also after a failure, when it holds a string.
bool Debug_EvaluateWatch(const SDebugWatch& watch, SValue& result) {
  SValue_SetUndefined(result);
  result.kind = VALUE_UNSET;
  // An error inside the evaluation is the evaluation's answer: no error box,
  // and so no error pause of the debugger inside a request it is answering.
  const bool ignored = VMIgnoreErrors;
  const bool displayed = Run_CommandLineFlags.displayErrors;
  VMIgnoreErrors = true;
  Run_CommandLineFlags.displayErrors = false;
  // Cleared before the run so that the flag read afterwards speaks of this evaluation and not of
  // an earlier error.
  VMErrorRaised = false;
  // The table holds pointers into watch.strings, so that vector must not change until the table is
  // taken away again after the run.
  std::vector<const char*> table;
  for (const std::string& s : watch.strings) table.push_back(s.c_str());
  Debug_SetWatchStrings(table.data(), int32_t(table.size()));
  // Without a running script there is no instance: self and other are none,
  // and the instance built-ins take their no-instance path.
  SVMFrame* current = VMCurrentFrame;
  CObjectBase* self = current ? current->self : nullptr;
  CObjectBase* other = current ? current->other : nullptr;
  CCodeUnit unit(-1, false);
  unit.name = "watch";
  unit.code = new VMBuffer();
  // The four extra bytes mean that even an empty watch asks for a block of non-zero size.
  auto* bytes = static_cast<uint8_t*>(MemoryManager::Alloc(watch.code.size() + 4, __FILE__, __LINE__, true));
  if (!watch.code.empty()) std::memcpy(bytes, watch.code.data(), watch.code.size());
  unit.code->code = bytes;
  // The buffer is marked as owner of the block, so this function does not free it.
  unit.code->ownsCode = true;
  unit.code->size = int32_t(watch.code.size());
  unit.code->name = "watch";
  // The watch runs on the current frame's locals, so its buffer has to declare the same number of
  // them.
  unit.code->localsCount = current && current->buffer ? current->buffer->localsCount : 0;
  // The code comes from outside: it passes the checks game code passes at
  // load, and runs within its bound of instructions.
  bool failed = !unit.code->Prepare();
  if (!failed) {
    {
      // The budget lives just for this inner block, so the instruction bound ends with the
      // evaluation.
      const CVMInstructionBudget budget(kEvaluationInstructions);
      VMStartsEvaluation = true;
      VM_ExecuteCode(&unit, self, other, &result, current ? current->locals : nullptr, 0, nullptr, 0, nullptr);
      VMStartsEvaluation = false;
    }
    // A run that stopped midway may leave another frame here; the state writers walk from
    // VMCurrentFrame, so the earlier one is put back.
    VMCurrentFrame = current;
    failed = VMErrorRaised;
  }
  Debug_SetWatchStrings(nullptr, 0);
  if (failed) SValue_SetString(result, "Unable to evaluate");
  VMErrorRaised = false;
  VMIgnoreErrors = ignored;
  Run_CommandLineFlags.displayErrors = displayed;
  return !failed;
}

// Bytes that cannot be read as a condition give 1.0, the same answer as a condition that evaluates
// to 1.
double Debug_ServerEvaluateCondition(const uint8_t* bytes, uint32_t length) {
  CDebugReader in(bytes, length);
  SDebugWatch watch;
  if (!Debug_ReadWatch(in, watch)) return 1.0;
  SValue result{};
  const bool evaluated = Debug_EvaluateWatch(watch, result);
  // Kinds without a number leave 0. That includes the string of a failed evaluation, so failure is
  // told by the error flag below and not by the value.
  double value = 0;
  switch (SValue_Kind(result)) {
    case VALUE_REAL: case VALUE_BOOL: value = result.val; break;
    case VALUE_INT32: value = result.v32; break;
    case VALUE_INT64: value = double(result.v64); break;
    default: break;
  }
  SValue_Clear(result);
  // A condition that raised a runtime error (or could not run) leaves the
  // error flag set: the interpreter then pauses, and clears it.
  if (!evaluated) VMErrorRaised = true;
  return value;
}

namespace {

// A breakpoint address is taken only at an instruction start inside a live
// code unit's bytecode.
uint32_t* FindInstruction(uint64_t address) {
  for (CCodeUnit* unit = Code_UnitList; unit; unit = unit->next) {
    VMBuffer* buffer = unit->code;
    if (!buffer || !buffer->code || buffer->size <= 0) continue;
    const uint64_t start = uint64_t(reinterpret_cast<uintptr_t>(buffer->code));
    // The range is half open: for code at 0x1000 of size 0x20, 0x101C is inside and 0x1020 is not.
    if (address < start || address >= start + uint64_t(buffer->size)) continue;
    const int32_t offset = int32_t(address - start);
    if (offset % 4 != 0) return nullptr;
    if (!buffer->IsPrepared() && !buffer->Prepare()) return nullptr;
    // Alignment alone is not enough, since operand words are aligned to four bytes as well; a
    // breakpoint written over an operand would corrupt the instruction before it.
    if (!buffer->IsInstructionStart(offset)) return nullptr;
    return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(buffer->code) + offset);
  }
  return nullptr;
}

// An entry is an address (8 bytes) and a set word (4); version 2 adds a condition length (4).
// Three entries therefore need at least 48 bytes in version 2 and 36 otherwise.
void SetBreakpoints(CDebugReader& in) {
  const uint32_t count = in.U32();
  if (!in.Fits(count, Run_Version2 ? 16 : 12)) return;
  Debug_State.breakpointsReceived = true;
  struct SEntry {
    uint64_t address;
    uint32_t set;
    std::vector<uint8_t> condition;
  };
  // The whole packet is read and checked before any breakpoint changes.
  std::vector<SEntry> entries;
  for (uint32_t k = 0; k < count; ++k) {
    // A braced initializer evaluates left to right, so the address is read before the set word;
    // constructor-style parentheses would not promise that for function arguments.
    SEntry e{in.U64(), in.U32(), {}};
    if (Run_Version2) {
      const uint32_t length = in.U32();
      const uint8_t* bytes = in.Bytes(length);
      if (!in.Ok()) return;
      if (length > 0) {
        CDebugReader check(bytes, length);
        SDebugWatch watch;
        if (!Debug_ReadWatch(check, watch)) return;
        // The parsed watch served as a check and is dropped. The raw bytes are kept, in the layout
        // that Debug_ServerEvaluateCondition parses again.
        e.condition.assign(bytes, bytes + length);
      }
    }
    if (!in.Ok()) return;
    entries.push_back(std::move(e));
  }
  for (const SEntry& e : entries) {
    uint32_t* at = FindInstruction(e.address);
    if (!at) {
      DebugConsole->Output("Breakpoint at 0x%llx ignored: not an instruction\n", (unsigned long long)e.address);
      continue;
    }
    if (e.set)
      VM_SetBreakpoint(at, uint32_t(e.condition.size()), e.condition.empty() ? nullptr : e.condition.data());
    else
      VM_RemoveBreakpoint(at);
  }
}

// Modes 0 to 2 are taken; a larger one or a short packet leaves the pause as it is.
void Step(CDebugReader& in) {
  const uint32_t mode = in.U32();
  if (!in.Ok() || mode > 2) return;
  Debug_State.paused = false;
  VM_BeginStep(VMCurrentFrame, int32_t(mode));
}

void WriteOutput(CDebugWriter& out) {
  out.String(Debug_GetOutput().c_str());
  Debug_ClearOutput();
}

// The first request word is echoed unchanged in the reply. The frame rate figures, tags and output
// are drained as they are written, so the next status covers what came after this one.
bool WriteFrameStatus(CDebugReader& in, CDebugWriter& out) {
  const uint32_t word = in.U32();
  const int32_t flags = in.S32();
  if (!in.Ok()) return false;
  out.U32(Debug_State.paused ? 1 : 0);
  out.U32(word);
  if (Run_Version2) {
    out.U32(uint32_t(Debug_State.fpsSamples.size()));
    for (float f : Debug_State.fpsSamples) out.F32(f);
    Debug_State.fpsSamples.clear();
    out.S32(Run_Fps);
  } else {
    // The mean since the last status: a sum of 180 over 3 frames gives 60. Without frames it is 0,
    // which avoids dividing by zero.
    out.S32(Debug_State.fpsFrames > 0 ? int32_t(Debug_State.fpsSum / Debug_State.fpsFrames) : 0);
    Debug_State.fpsSum = 0;
    Debug_State.fpsFrames = 0;
  }
  out.U32(Debug_MemoryInUse());
  out.U64(0);
  if (Run_Version2) {
    out.U16(uint16_t(Debug_State.tags.size()));
    for (const SDebugTag& tag : Debug_State.tags) {
      out.U16(tag.kind);
      out.String(tag.text.c_str());
    }
    Debug_State.tags.clear();
    Debug_State.tagsOverflowed = false;
  }
  WriteOutput(out);
  // The hooks may be null and are then skipped. Bit 0 turns the profiler on, while bit 1 works the
  // other way round and turns the frame limit off: flags 3 means profiler on, limit off.
  if (Debug_Game.setProfiler) Debug_Game.setProfiler((flags & 1) != 0);
  if (Debug_Game.setFrameLimit) Debug_Game.setFrameLimit((flags & 2) == 0);
  if (Debug_Game.writeProfiler) Debug_Game.writeProfiler(out);
  return true;
}

// Whether a call record of 64 bytes lies inside the frame's operand stack.
bool InsideStack(const SVMFrame* f, const uint8_t* at) {
  // A record may end exactly at the stack's end: with 256 bytes of stack and 64-byte records,
  // offset 192 is accepted and 193 is not.
  return f->stack && at >= f->stack && at + sizeof(SVMCallRecord) <= f->stack + f->stackSize;
}

// A frame's script call records, newest first (at most 100, up to one
// without code): the callers' positions, arguments and locals.
uint32_t WriteCallRecords(CDebugWriter& out, const SVMFrame* f) {
  uint32_t n = 0;
  const uint8_t* at = f->base;
  while (n < 100 && at && InsideStack(f, at)) {
    SVMCallRecord record;
    // Copied out because the record sits in raw stack bytes, where its alignment is not assumed.
    std::memcpy(&record, at, sizeof record);
    if (record.baseDistance == -1 || !record.unit) break;
    out.U64(uint64_t(reinterpret_cast<uintptr_t>(record.unit->code ? record.unit->code->code : nullptr)));
    out.U32(uint32_t(record.instructionOffset));
    out.U32(uint32_t(record.self ? VM_Instances.id(record.self) : 0));
    out.U32(uint32_t(record.other ? VM_Instances.id(record.other) : 0));
    const uint8_t* args = record.argsDistance == -1 ? nullptr : at + record.argsDistance;
    const int32_t argc = record.savedArgCount;
    // The whole run of arguments must lie inside the stack; the product is taken in 64 bits so
    // that a large count cannot wrap. If the test fails, the count goes out as 0 and the loop is
    // skipped, so count and values agree.
    const bool argsInside = args && argc > 0 && args >= f->stack &&
                            args + int64_t(argc) * int64_t(sizeof(SValue)) <= f->stack + f->stackSize;
    out.U32(uint32_t(argsInside ? argc : 0));
    for (int32_t i = 0; argsInside && i < argc; ++i) {
      SValue v;
      std::memcpy(&v, args + i * sizeof(SValue), sizeof v);
      Debug_WriteValue(out, v);
    }
    Debug_WriteObjectVariables(out, record.locals, true, 0);
    ++n;
    // The distance is relative to this record. Should it be 0, the same record comes round again
    // until the limit of 100 ends the walk.
    at += record.baseDistance;
  }
  return n;
}

// Without the flag the word is 0xFFFFFFFF, which sets "not asked for" apart from a frame with 0
// arguments.
void WriteFrameArguments(CDebugWriter& out, bool flag) {
  if (!flag) return out.U32(0xFFFFFFFFu);
  SVMFrame* frame = VMCurrentFrame;
  const int32_t argc = frame && frame->args ? frame->argc : 0;
  out.U32(uint32_t(argc));
  for (int32_t i = 0; i < argc; ++i) Debug_WriteValue(out, frame->args[i]);
  const size_t at = out.Placeholder();
  uint32_t n = 0;
  for (SVMFrame* f = frame; f; f = f->older) {
    // WriteVMState has already written the current frame, so just its call records are added here.
    // With 2 records there, and one older frame holding 1 record, the patched count is 2 + 1 + 1 =
    // 4.
    if (f != frame) {
      out.U64(uint64_t(reinterpret_cast<uintptr_t>(f->buffer ? f->buffer->code : nullptr)));
      out.U32(uint32_t(f->instructionOffset));
      out.U32(uint32_t(f->self ? VM_Instances.id(f->self) : 0));
      out.U32(uint32_t(f->other ? VM_Instances.id(f->other) : 0));
      const int32_t c = f->args ? f->argc : 0;
      out.U32(uint32_t(c));
      for (int32_t i = 0; i < c; ++i) Debug_WriteValue(out, f->args[i]);
      Debug_WriteObjectVariables(out, f->locals, true, 0);
      ++n;
    }
    n += WriteCallRecords(out, f);
  }
  out.Patch(at, n);
}

// The reply has a short form while the game runs and a long one while it is paused; the first word
// tells which. Sections switched off by a flag bit still write an empty mark, so the ones after
// them can be found.
bool WriteVMState(CDebugReader& in, CDebugWriter& out) {
  const int32_t flags = in.S32();
  if (!in.Ok()) return false;
  out.U32(Debug_State.paused ? 1 : 0);
  if (!Debug_State.paused) {
    Debug_WriteGlobals(out, flags & 8);
    Debug_WriteDSCounts(out);
    Debug_WriteInstances(out, flags & 1);
    return true;
  }
  out.U32(Debug_MemoryInUse());
  out.U64(0);
  SVMFrame* frame = VMCurrentFrame;
  if (frame) {
    out.U64(uint64_t(reinterpret_cast<uintptr_t>(frame->buffer ? frame->buffer->code : nullptr)));
    out.U32(uint32_t(frame->instructionOffset));
    if (Game_ObjectRuntime) {
      SValue s{}, o{};
      // These two values borrow the frame's pointers and are not cleared afterwards.
      s.kind = o.kind = VALUE_OBJECT;
      s.pObj = frame->self;
      o.pObj = frame->other;
      Debug_WriteValue(out, s);
      Debug_WriteValue(out, o);
    } else {
      out.U32(uint32_t(frame->self ? VM_Instances.id(frame->self) : 0));
      out.U32(uint32_t(frame->other ? VM_Instances.id(frame->other) : 0));
    }
    Debug_WriteObjectVariables(out, frame->locals, flags & 16, 0);
    CObjectBase* self = frame->self;
    if ((flags & 32) && self && self->m_kind == OBJECT_KIND_INSTANCE) {
      out.U32(1);
      Debug_WriteInstanceBuiltins(out, self);
    } else {
      out.U32(0);
    }
    WriteFrameArguments(out, flags & 64);
  } else {
    // All ones in place of the code address says that no frame exists; the globals follow
    // directly.
    out.U64(0xFFFFFFFFFFFFFFFFull);
  }
  Debug_WriteGlobals(out, flags & 8);
  WriteOutput(out);
  Debug_WriteDSCounts(out);
  Debug_WriteInstances(out, flags & 1);
  Debug_WriteRenderState(out, flags & 2);
  Debug_WriteTextureInfo(out, flags & 4);
  out.String(Debug_PendingError.c_str());
  Debug_PendingError.clear();
  return true;
}

bool WriteWatches(CDebugReader& in, CDebugWriter& out) {
  const uint32_t count = in.U32();
  if (!in.Fits(count, 8)) return false;
  // Every watch is read and checked before any runs.
  std::vector<std::pair<uint32_t, SDebugWatch>> watches;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t id = in.U32();
    SDebugWatch watch;
    if (!Debug_ReadWatch(in, watch)) return false;
    watches.emplace_back(id, std::move(watch));
  }
  out.U32(count);
  for (auto& [id, watch] : watches) {
    SValue result{};
    // The return value is not needed: after a failure the result holds the text to show in its
    // place.
    Debug_EvaluateWatch(watch, result);
    out.U32(id);
    Debug_WriteValue(out, result);
    SValue_Clear(result);
  }
  return true;
}

// Answers are joined with just the command word before each and no size, so one malformed
// sub-request refuses the whole batch.
bool Batch(CDebugReader& in, CDebugWriter& out) {
  const int32_t count = in.S32();
  if (count < 0 || !in.Fits(uint32_t(count), 4)) return false;
  out.U32(uint32_t(count));
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t command = in.U32();
    // Debug_ReadCommand has no case for a batch and would let it pass as an unknown command, so
    // nesting is refused here.
    if (command == DBG_BATCH) return false;
    out.U32(command);
    if (!Debug_ReadCommand(command, out, in)) return false;
  }
  return true;
}

}  // namespace

bool Debug_ReadCommand(uint32_t command, CDebugWriter& out, CDebugReader& in) {
  switch (command) {
    case DBG_FRAME_STATUS: return WriteFrameStatus(in, out);
    case DBG_INSTANCES: return Debug_WriteInstancesById(in, out);
    case DBG_OBJECTS: return Debug_WritePointerObjects(in, out);
    case DBG_WATCHES: return WriteWatches(in, out);
    case DBG_VM_STATE: return WriteVMState(in, out);
    case DBG_ARRAYS: return Debug_WriteArrays(in, out);
    case DBG_DS: return Debug_WriteDsStructures(in, out);
    case DBG_PING: out.U32(0xFFFFFFFFu); return true;
    case DBG_BUFFERS: return Debug_WriteBuffers(in, out);
    case DBG_SET_DS: return Debug_SetDsValue(in, out);
    case DBG_SURFACES: return Debug_WriteSurfacePixels(in, out);
    default:
      DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", int(command));
      return true;
  }
}

namespace {
// Requests being answered: one answered inside another (an evaluation that
// reached the server again) writes a reply of its own, not over the outer one.
int32_t g_answering = 0;
// Counting in a constructor and destructor keeps the number right through the many returns of
// Debug_ProcessPacket.
struct SAnswering {
  SAnswering() { ++g_answering; }
  ~SAnswering() { --g_answering; }
};
}  // namespace

// A request header is 16 bytes with the command at byte 12, unlike the 12-byte reply header.
// Shorter packets are dropped without an answer.
void Debug_ProcessPacket(ztSocket* client, const uint8_t* bytes, int32_t length) {
  if (length < 16) return;
  const uint32_t command = NetProtocol::GetWord(bytes + 12);
  CDebugReader in(bytes, size_t(length));
  in.Bytes(16);
  CDebugWriter nested;
  // The choice must come before the counter is raised on the next line; after it, even the
  // outermost request would see 1 and take the nested writer.
  CDebugWriter& reply = g_answering > 0 ? nested : g_reply;
  const SAnswering answering;
  switch (command) {
    case DBG_PAUSE: Debug_SetPaused(true); return;
    case DBG_RESUME: Debug_SetPaused(false); return;
    case DBG_STEP: Step(in); return;
    case DBG_BREAKPOINTS: SetBreakpoints(in); return;
    case DBG_RESTART: if (Debug_Game.restart) Debug_Game.restart(); return;
    case DBG_QUIT:
      Debug_State.quitRequested = true;
      DebugConsole->Output("Got Debugger quit command\n");
      return;
    // This upload and the side file are sent just as their writers left them, without BeginReply
    // or SendReply.
    case DBG_GAME_STRUCTURE:
      Debug_WriteGameStructure(reply);
      DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", int(reply.Size()));
      client->Send(reply.Data(), int(reply.Size()));
      return;
    case DBG_SIDE_FILE:
      Debug_WriteZTDebug(reply);
      DebugConsole->Output("Debug_SendZTDebug: packet size %d\n", int(reply.Size()));
      client->Send(reply.Data(), int(reply.Size()));
      return;
    case DBG_FRAME_STATUS: case DBG_INSTANCES: case DBG_OBJECTS: case DBG_WATCHES: case DBG_VM_STATE:
    case DBG_ARRAYS: case DBG_DS: case DBG_PING: case DBG_BUFFERS: case DBG_SET_DS: case DBG_SURFACES:
    case DBG_BATCH: {
      BeginReply(reply, command);
      const bool ok = command == DBG_BATCH ? Batch(in, reply) : Debug_ReadCommand(command, reply, in);
      // A refused request gets no reply at all; what was written so far is dropped.
      if (!ok) {
        DebugConsole->Output("Debugger request %d refused: malformed\n", int(command));
        return;
      }
      SendReply(client, reply);
      return;
    }
    default:
      DebugConsole->Output("ProcessDebugPacket called with unknown command %d\n", int(command));
      return;
  }
}
