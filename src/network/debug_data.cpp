/*
 * Turns live game state into debugger replies: values, variables, instances, data structures,
 * buffers, pixels and render state. The functions that take a request read a count, check that it
 * fits the input, and then answer entry by entry, putting a mark where something cannot be found
 * so that the reply stays in step with the request. Addresses and ids come from the peer and are
 * looked up among live objects before memory behind them is read. Script values go through
 * Debug_WriteValue, and counts not known beforehand are patched into a placeholder.
 * Debug_SetDsValue works the other way and stores a value in a data structure.
 */
#include "network/debug_data.h"

#include <algorithm>
#include <thread>
#include <unordered_set>
#include <vector>

#include "foundation/console.h"
#include "foundation/ds_mutex.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_instances.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/ds_core.h"
#include "library/ds_grid.h"
#include "library/ds_list.h"
#include "library/ds_map.h"
#include "library/ds_priority.h"
#include "library/ds_stack_queue.h"
#include "network/debug_game.h"
#include "network/debug_wire.h"
#include "objects/js_calls.h"
#include "objects/js_properties.h"
#include "rendering/batch.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/pixel_readback.h"
#include "rendering/render_state.h"
#include "rendering/rendering_frame.h"
#include "rendering/surfaces.h"
#include "rendering/texture_table.h"

namespace {

// Stands where a size or width would be, and so tells a missing container or buffer from an empty
// one.
constexpr uint32_t kNoContainer = 0xFFFFFFFFu;

// The thread that owns the GL context (static start-up runs on it): pixels
// are read back only there, never from the keep-alive thread.
const std::thread::id g_glThread = std::this_thread::get_id();

bool IsSet(const SValue& v) { return SValue_Kind(v) != VALUE_UNSET; }

// How many entries a page holds from start of a size: a negative start asks
// for all of them when they fit one page.
int32_t PageCount(int32_t size, int32_t start, int32_t page) {
  // With a page of 100: size 250 from 200 gives 50, and from 300 gives 0. A negative start gives
  // 80 for size 80, but 0 for size 250.
  if (start < 0) return size <= page ? size : 0;
  return std::clamp(size - start, 0, page);
}

// A data structure's page head: its size and the entries that follow
// (at most a page of them from start); gives that count.
int32_t WritePageHead(CDebugWriter& out, int32_t size, int32_t start) {
  // The full size is written even when no entries follow, so the peer can see that it has to ask
  // page by page.
  const int32_t n = PageCount(size, start, DEBUG_DS_ENTRIES);
  out.U32(uint32_t(size));
  out.U32(uint32_t(n));
  return n;
}

// Arrays a peer may name: those reachable from the globals, the running
// room's instances and the current frame's locals (nested arrays included).
void CollectArrays(const SValue& v, std::unordered_set<const SRefArray*>& seen, int depth) {
  // Follows arrays nested in arrays, not objects held in them. The depth limit bounds the
  // recursion.
  if (SValue_Kind(v) != VALUE_ARRAY || !v.pRefArray || depth > VALUE_MAX_NESTING) return;
  // An array already in the set is not walked again, which ends the recursion for one that
  // contains itself. The insertion comes before the test for rows, so an array without rows counts
  // as live too.
  if (!seen.insert(v.pRefArray).second) return;
  const SRefArray* a = v.pRefArray;
  if (!a->rows) return;
  for (int32_t r = 0; r < a->rowCount; ++r)
    for (int32_t i = 0; i < a->rows[r].length; ++i) CollectArrays(a->rows[r].items[i], seen, depth + 1);
}
void CollectObjectArrays(const CObjectBase* o, std::unordered_set<const SRefArray*>& seen) {
  if (!o || !o->m_slots) return;
  // Bounded by both the slot count and the capacity, so the smaller of the two ends the walk.
  for (uint32_t i = 0; i < o->m_slotCount && i < o->m_slotCapacity; ++i) CollectArrays(o->m_slots[i], seen, 0);
}
std::unordered_set<const SRefArray*> LiveArrays() {
  std::unordered_set<const SRefArray*> seen;
  CollectObjectArrays(GlobalObject, seen);
  std::vector<CObjectBase*> instances;
  if (VM_Instances.appendAll) VM_Instances.appendAll(instances);
  for (CObjectBase* o : instances) CollectObjectArrays(o, seen);
  // Goes through the whole chain of frames, taking arguments as well as locals, so arrays held by
  // the callers' frames can be named too.
  for (SVMFrame* f = VMCurrentFrame; f; f = f->older) {
    CollectObjectArrays(f->locals, seen);
    for (int32_t i = 0; f->args && i < f->argc; ++i) CollectArrays(f->args[i], seen, 0);
  }
  return seen;
}

}  // namespace

// Writes the kind word as stored, then a payload chosen by SValue_Kind: 8 bytes for numbers and
// pointers, 4 for an int32, nothing for the remaining kinds. An int32 of 7 thus takes 8 bytes in
// total.
void Debug_WriteValue(CDebugWriter& out, const SValue& value) {
  out.U32(value.kind);
  switch (SValue_Kind(value)) {
    case VALUE_REAL:
    case VALUE_BOOL:
      out.F64(value.val);
      break;
    case VALUE_STRING:
      out.String(value.pRefString ? value.pRefString->m_pString : nullptr);
      break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT64:
      // Arrays and objects go out as their address. The peer sends that address back to
      // Debug_WriteArrays or Debug_WritePointerObjects to see the contents.
      out.U64(uint64_t(value.v64));
      break;
    case VALUE_INT32:
      out.S32(value.v32);
      break;
    default:
      break;
  }
}

// Writes pairs of id and value for the slots that are set. Unset slots are skipped, so the count
// is patched in at the end; a cleared flag or a null object gives a count of 0.
void Debug_WriteObjectVariables(CDebugWriter& out, CObjectBase* object, bool flag, int32_t idOffset) {
  const size_t at = out.Placeholder();
  uint32_t count = 0;
  if (flag && object && object->m_slots) {
    for (uint32_t i = 0; i < object->m_slotCount && i < object->m_slotCapacity; ++i) {
      if (!IsSet(object->m_slots[i])) continue;
      out.S32(int32_t(i) + idOffset);
      Debug_WriteValue(out, object->m_slots[i]);
      ++count;
    }
  }
  out.Patch(at, count);
}

void Debug_WriteGlobals(CDebugWriter& out, bool flag) { Debug_WriteObjectVariables(out, GlobalObject, flag, 0); }

// The order here is list, stack, map, queue, priority, grid. It differs from the kind numbers of
// Debug_WriteDsStructures, where map is 1 and stack is 2.
void Debug_WriteDSCounts(CDebugWriter& out) {
  out.U32(uint32_t(DS_ListTable().count));
  out.U32(uint32_t(DS_StackTable().count));
  out.U32(uint32_t(DS_MapTable().count));
  out.U32(uint32_t(DS_QueueTable().count));
  out.U32(uint32_t(DS_PriorityTable().count));
  out.U32(uint32_t(DS_GridTable().count));
}

// Writes an id and an object index for each instance. The index comes from the built-in variable's
// getter and stays -1 when there is no getter, it fails, or it gives a kind other than real or
// int32.
void Debug_WriteInstances(CDebugWriter& out, bool flag) {
  const size_t at = out.Placeholder();
  uint32_t count = 0;
  if (flag && VM_Instances.appendAll) {
    std::vector<CObjectBase*> list;
    VM_Instances.appendAll(list);
    for (CObjectBase* o : list) {
      out.U32(uint32_t(VM_Instances.id(o)));
      SValue index{};
      const int32_t id = Variable_BuiltIn_Find("object_index");
      double objectIndex = -1;
      if (id >= 0 && Variable_BuiltIn_Table[id].getter &&
          Variable_BuiltIn_Table[id].getter(Variable_InstanceOf(o), ARRAY_NO_INDEX, &index))
        objectIndex = SValue_Kind(index) == VALUE_REAL ? index.val : SValue_Kind(index) == VALUE_INT32 ? index.v32 : -1;
      SValue_Clear(index);
      // Goes through int32 because converting a negative double straight to an unsigned type is
      // undefined; -1 becomes 0xFFFFFFFF.
      out.U32(uint32_t(int32_t(objectIndex)));
      ++count;
    }
  }
  out.Patch(at, count);
}

namespace {
// A built-in variable of an instance as a number (0 when it has no getter or it fails).
double BuiltinNumber(CObjectBase* instance, const char* name, int32_t arrayIndex = ARRAY_NO_INDEX) {
  // Zero stands both for a value of 0 and for one that could not be read, so the fields around it
  // keep their places.
  const int32_t id = Variable_BuiltIn_Find(name);
  if (id < 0 || !Variable_BuiltIn_Table[id].getter) return 0;
  SValue v{};
  double result = 0;
  if (Variable_BuiltIn_Table[id].getter(Variable_InstanceOf(instance), arrayIndex, &v)) {
    switch (SValue_Kind(v)) {
      case VALUE_REAL: case VALUE_BOOL: result = v.val; break;
      case VALUE_INT32: result = v.v32; break;
      case VALUE_INT64: result = double(v.v64); break;
      default: break;
    }
  }
  // Cleared whether or not the getter succeeded, since it may have stored something before it
  // failed.
  SValue_Clear(v);
  return result;
}
void F32(CDebugWriter& out, CObjectBase* i, const char* n) { out.F32(float(BuiltinNumber(i, n))); }
// The step through int64 makes negative values wrap in a defined way: a sprite_index of -1 is sent
// as 0xFFFFFFFF.
void U(CDebugWriter& out, CObjectBase* i, const char* n) { out.U32(uint32_t(int64_t(BuiltinNumber(i, n)))); }
void S(CDebugWriter& out, CObjectBase* i, const char* n) { out.S32(int32_t(BuiltinNumber(i, n))); }
}  // namespace

// The fields carry no names on the wire, so their order and widths are the format: adding, moving
// or retyping one shifts what follows. The instance's own variables come last, with their count.
void Debug_WriteInstanceBuiltins(CDebugWriter& out, CObjectBase* i) {
  out.U32(uint32_t(VM_Instances.id(i)));
  U(out, i, "object_index");
  for (const char* n : {"x", "y", "direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed", "speed",
                        "xprevious", "yprevious"})
    F32(out, i, n);
  U(out, i, "sprite_index"); F32(out, i, "image_alpha"); F32(out, i, "image_angle"); U(out, i, "image_blend");
  F32(out, i, "image_index"); U(out, i, "image_number"); F32(out, i, "image_speed"); F32(out, i, "image_xscale");
  F32(out, i, "image_yscale");
  // The twelve alarms are elements of one built-in array, so they are read by index and not by
  // name.
  for (int32_t a = 0; a < 12; ++a) out.U32(uint32_t(int64_t(BuiltinNumber(i, "alarm", a))));
  U(out, i, "path_index"); F32(out, i, "path_position"); F32(out, i, "path_positionprevious");
  U(out, i, "path_endaction");
  F32(out, i, "path_scale"); F32(out, i, "path_speed"); F32(out, i, "path_orientation");
  F32(out, i, "xstart"); F32(out, i, "ystart"); U(out, i, "persistent"); F32(out, i, "depth"); U(out, i, "visible");
  S(out, i, "mask_index"); U(out, i, "solid");
  S(out, i, "bbox_top"); S(out, i, "bbox_bottom"); S(out, i, "bbox_left"); S(out, i, "bbox_right");
  F32(out, i, "sprite_width"); F32(out, i, "sprite_height"); F32(out, i, "sprite_xoffset");
  F32(out, i, "sprite_yoffset");
  // Physics: the built-ins' values; an instance without a body reads zeros.
  // They are read only once the physics module is open (reading them would
  // open it, and a game without physics may run where there is none): before
  // that no instance has a body.
  if (Debug_Game.physicsOpen && Debug_Game.physicsOpen()) {
    U(out, i, "phy_active"); U(out, i, "phy_fixed_rotation"); F32(out, i, "phy_angular_velocity");
    F32(out, i, "phy_linear_velocity_x"); F32(out, i, "phy_linear_velocity_y"); F32(out, i, "phy_speed_x");
    F32(out, i, "phy_speed_y"); F32(out, i, "phy_position_x"); F32(out, i, "phy_position_y");
    F32(out, i, "phy_rotation");
    U(out, i, "phy_bullet"); F32(out, i, "phy_com_x"); F32(out, i, "phy_com_y"); U(out, i, "phy_dynamic");
    U(out, i, "phy_kinematic"); F32(out, i, "phy_inertia"); F32(out, i, "phy_mass"); U(out, i, "phy_sleeping");
  } else {
    // 18 fields of four bytes; a zero u32 and a zero f32 are the same bytes.
    for (int32_t k = 0; k < 18; ++k) out.U32(0);
  }
  U(out, i, "timeline_index"); U(out, i, "timeline_running"); F32(out, i, "timeline_speed");
  F32(out, i, "timeline_position"); U(out, i, "timeline_loop");
  if (Run_Version2) F32(out, i, "layer");
  // Variable ids are shifted by 100000 here: slot 2 is sent as 100002.
  Debug_WriteObjectVariables(out, i, true, 100000);
}

bool Debug_WriteInstancesById(CDebugReader& in, CDebugWriter& out) {
  const uint32_t count = in.U32();
  if (!in.Fits(count, 4)) return false;
  out.U32(count);
  for (uint32_t k = 0; k < count; ++k) {
    const int32_t id = in.S32();
    out.U32(uint32_t(id));
    // A negative id is not looked up and counts as not found, as does any id when the findLive
    // hook is null.
    CObjectBase* instance = id >= 0 && VM_Instances.findLive ? VM_Instances.findLive(id) : nullptr;
    if (!instance) {
      out.U32(0);
      continue;
    }
    out.U32(1);
    Debug_WriteInstanceBuiltins(out, instance);
  }
  return true;
}

// The address from the peer is compared as a number with the entries of the object table and is
// not followed unless one matches. Address 0 skips the scan.
bool Debug_WritePointerObjects(CDebugReader& in, CDebugWriter& out) {
  const uint32_t count = in.U32();
  if (!in.Fits(count, 8)) return false;
  out.U32(count);
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t address = in.U64();
    out.U64(address);
    // Only an object in the object table is read.
    CObjectBase* found = nullptr;
    for (uint32_t e = 0; address && e < ObjectTable.capacity && !found; ++e)
      if (ObjectTable.entries[e] && uint64_t(reinterpret_cast<uintptr_t>(ObjectTable.entries[e])) == address)
        found = ObjectTable.entries[e];
    if (!found) {
      out.U32(0);
      continue;
    }
    out.U32(1);
    const size_t at = out.Placeholder();
    uint32_t n = 0;
    if (Game_ObjectRuntime) {
      // The names the runtime's for-in walk yields (attribute mask 0), each
      // with its own property's value.
      SForInIterator walk;
      JS_ForInIterator_Init(walk, found, 0);
      SValue name{};
      while (JS_ForInIterator_Next(walk, name)) {
        // A name that is not a string becomes empty text, so that name and value still go out as a
        // pair.
        const char* text = SValue_Kind(name) == VALUE_STRING && name.pRefString ? name.pRefString->m_pString : "";
        SValue value{};  // a view of the property's cell: not released here
        JS_GetOwnProperty(found, &value, text);
        out.String(text);
        Debug_WriteValue(out, value);
        SValue_Clear(name);
        ++n;
      }
      // The loop body clears each name it was given; this covers what the last, failing step may
      // have left behind.
      SValue_Clear(name);
      JS_ForInIterator_Free(walk.sub);
      out.Patch(at, n);
      continue;
    }
    for (uint32_t s = 0; found->m_slots && s < found->m_slotCount && s < found->m_slotCapacity; ++s) {
      if (!IsSet(found->m_slots[s])) continue;
      // A slot past the end of the name table is still written, with a null name.
      const char* name = s < uint32_t(Code_Variable_InstanceNames.used) ? Code_Variable_InstanceNames.items[s] : nullptr;
      out.String(name);
      Debug_WriteValue(out, found->m_slots[s]);
      ++n;
    }
    out.Patch(at, n);
  }
  return true;
}

// An entry is an address (8 bytes) and a first row (4). The page is counted in rows, and a chosen
// row is written in full whatever its length.
bool Debug_WriteArrays(CDebugReader& in, CDebugWriter& out) {
  const uint32_t count = in.U32();
  if (!in.Fits(count, 12)) return false;
  // Gathered once for the whole request, since it walks the globals, the instances and the frames.
  const auto live = LiveArrays();
  out.U32(count);
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t address = in.U64();
    const int32_t first = in.S32();
    out.U64(address);
    const auto* array = reinterpret_cast<const SRefArray*>(uintptr_t(address));
    // Up to this test the pointer is just a number to compare; it is followed only after it was
    // found in the set.
    if (!live.count(array)) {
      // Not a live array: written as one without rows, never read.
      out.U32(0);
      out.U32(first < 0 ? 0 : uint32_t(first));
      out.U32(0);
      continue;
    }
    const int32_t rows = array->rows ? array->rowCount : 0;
    out.U32(uint32_t(rows));
    out.U32(first < 0 ? 0 : uint32_t(first));
    const int32_t n = PageCount(rows, first, DEBUG_ARRAY_ROWS);
    out.U32(uint32_t(n));
    const int32_t from = first < 0 ? 0 : first;
    for (int32_t r = from; r < from + n; ++r) {
      const SRefArrayRow& row = array->rows[r];
      out.U32(uint32_t(row.length));
      for (int32_t i = 0; i < row.length; ++i) Debug_WriteValue(out, row.items[i]);
    }
  }
  return true;
}

namespace {
void WriteList(CDebugWriter& out, int32_t index, int32_t start) {
  auto* list = static_cast<CDsList*>(DsTable_Get(DS_ListTable(), index));
  if (!list) return out.U32(kNoContainer);
  const int32_t size = list->Size();
  const int32_t n = WritePageHead(out, size, start);
  const int32_t from = std::max(start, 0);
  // A negative start has become 0, and the page count was clamped to the size, so p stays inside
  // the list. A start past the end gives n = 0 and no entries.
  for (int32_t p = from; p < from + n; ++p) Debug_WriteValue(out, *list->Get(p));
}

void WriteMap(CDebugWriter& out, int32_t index, int32_t start) {
  // Held for the whole walk, because the entry pointers are valid only while no other thread
  // changes the map.
  DsMutexLock lock;
  auto* map = static_cast<CDsMap*>(DsTable_Get(DS_MapTable(), index));
  if (!map) return out.U32(kNoContainer);
  const int32_t size = map->Count();
  const int32_t n = WritePageHead(out, size, start);
  SDsMapEntry* entry = map->FindFirst();
  // A map has no access by position, so the start is reached by stepping from the first entry, one
  // key at a time.
  for (int32_t s = 0; entry && s < (start < 0 ? 0 : start); ++s) entry = map->FindNext(entry->key);
  for (int32_t k = 0; k < n; ++k) {
    if (!entry) {
      DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, n);
      continue;
    }
    Debug_WriteValue(out, entry->key);
    Debug_WriteValue(out, entry->value);
    entry = map->FindNext(entry->key);
  }
}

void WriteStack(CDebugWriter& out, int32_t index, int32_t start) {
  auto* stack = static_cast<CDsStack*>(DsTable_Get(DS_StackTable(), index));
  if (!stack) return out.U32(kNoContainer);
  const int32_t size = stack->Size();
  const int32_t n = WritePageHead(out, size, start);
  // From the top (the last pushed) downward.
  const int32_t from = std::max(start, 0);
  // Position 0 is the top: in a stack of 5 it reads Value(4), and position 4 reads Value(0).
  for (int32_t p = from; p < from + n; ++p) Debug_WriteValue(out, stack->Value(size - 1 - p));
}

void WriteQueue(CDebugWriter& out, int32_t index, int32_t start) {
  auto* queue = static_cast<CDsQueue*>(DsTable_Get(DS_QueueTable(), index));
  if (!queue) return out.U32(kNoContainer);
  const int32_t size = queue->Size();
  const int32_t n = WritePageHead(out, size, start);
  const int32_t from = std::max(start, 0);
  // Slots are counted from the head's slot: with the head at 3, position 2 reads slot 5.
  for (int32_t p = from; p < from + n; ++p) Debug_WriteValue(out, queue->Slot(queue->HeadIndex() + p));
}

// Per entry the value and then its priority as f64.
void WritePriority(CDebugWriter& out, int32_t index, int32_t start) {
  auto* queue = static_cast<CDsPriority*>(DsTable_Get(DS_PriorityTable(), index));
  if (!queue) return out.U32(kNoContainer);
  const int32_t size = queue->Size();
  const int32_t n = WritePageHead(out, size, start);
  const int32_t from = std::max(start, 0);
  for (int32_t p = from; p < from + n; ++p) {
    Debug_WriteValue(out, queue->Value(p));
    const SValue& priority = queue->Priority(p);
    // A priority without a numeric kind is sent as 0.
    double number = 0;
    switch (SValue_Kind(priority)) {
      case VALUE_REAL: case VALUE_BOOL: number = priority.val; break;
      case VALUE_INT32: number = priority.v32; break;
      case VALUE_INT64: number = double(priority.v64); break;
      default: break;
    }
    out.F64(number);
  }
}

// Here the start names a column, not an entry. A negative start asks for the whole grid, which is
// sent if it fits DEBUG_GRID_CELLS; otherwise one column is sent, or none when the start is past
// the width.
void WriteGrid(CDebugWriter& out, int32_t index, int32_t start) {
  auto* grid = static_cast<CDsGrid*>(DsTable_Get(DS_GridTable(), index));
  if (!grid) return out.U32(kNoContainer);
  const int32_t w = grid->Width(), h = grid->Height();
  int32_t columns = 0;
  // The product is taken in 64 bits: 50000 by 50000 cells is 2.5 billion, more than an int32
  // holds.
  if (start < 0) columns = int64_t(w) * h <= DEBUG_GRID_CELLS ? w : 0;
  else if (start < w) columns = 1;
  out.U32(uint32_t(w));
  out.U32(uint32_t(h));
  out.U32(uint32_t(columns));
  const int32_t from = start < 0 ? 0 : start;
  // Cells go out column by column, with y running fastest.
  for (int32_t x = from; x < from + columns; ++x)
    for (int32_t y = 0; y < h; ++y) Debug_WriteValue(out, grid->Cell(x, y));
}
}  // namespace

// Kind, index and start are echoed before the contents, so the peer can match answers to its
// entries. An unknown kind gets just that echo.
bool Debug_WriteDsStructures(CDebugReader& in, CDebugWriter& out) {
  const uint32_t count = in.U32();
  if (!in.Fits(count, 12)) return false;
  out.U32(count);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t kind = in.U32();
    const int32_t index = in.S32();
    const int32_t start = in.S32();
    out.U32(kind);
    out.U32(uint32_t(index));
    out.U32(start < 0 ? 0 : uint32_t(start));
    switch (kind) {
      case 0: WriteList(out, index, start); break;
      case 1: WriteMap(out, index, start); break;
      case 2: WriteStack(out, index, start); break;
      case 3: WriteQueue(out, index, start); break;
      case 4: WritePriority(out, index, start); break;
      case 5: WriteGrid(out, index, start); break;
      default: break;
    }
  }
  return true;
}

// The second position is read for every kind but used by the grid alone, as its y. A malformed
// request returns false; a well-formed one that finds no place to store still returns true and
// writes 0.
bool Debug_SetDsValue(CDebugReader& in, CDebugWriter& out) {
  const uint32_t kind = in.U32();
  const int32_t index = in.S32();
  const int32_t position = in.S32();
  const int32_t second = in.S32();
  const uint32_t type = in.U32();
  SValue value{};
  if (type == 1) {
    const std::string text = in.String();
    if (in.Ok()) SValue_SetString(value, text.c_str());
  } else {
    SValue_SetReal(value, in.F64());
  }
  if (!in.Ok()) {
    SValue_Clear(value);
    return false;
  }
  bool stored = false;
  if (kind == 0) {
    auto* list = static_cast<CDsList*>(DsTable_Get(DS_ListTable(), index));
    if (list && position >= 0 && position < list->Size()) {
      list->Replace(position, value);
      stored = true;
    }
  } else if (kind == 1) {
    DsMutexLock lock;
    auto* map = static_cast<CDsMap*>(DsTable_Get(DS_MapTable(), index));
    if (map && position >= 0 && position < map->Count()) {
      SDsMapEntry* entry = map->FindFirst();
      // Steps in the same order as WriteMap, so the position means the entry that the peer was
      // shown.
      for (int32_t s = 0; entry && s < position; ++s) entry = map->FindNext(entry->key);
      if (entry) {
        SValue key{};
        // The key is copied first because entry->key lives inside the map that Replace is about to
        // change.
        DS_Store(key, entry->key);
        map->Replace(key, value);
        SValue_Clear(key);
        stored = true;
      }
    }
  } else if (kind == 2) {
    // Positions count from the top (the last pushed).
    auto* stack = static_cast<CDsStack*>(DsTable_Get(DS_StackTable(), index));
    if (stack && position >= 0 && position < stack->Size()) {
      // The same reversal as in WriteStack: position 0 replaces the last pushed value.
      stack->ReplaceValue(stack->Size() - 1 - position, value);
      stored = true;
    }
  } else if (kind == 3) {
    // Positions count from the head.
    auto* queue = static_cast<CDsQueue*>(DsTable_Get(DS_QueueTable(), index));
    if (queue && position >= 0 && position < queue->Size()) {
      queue->ReplaceSlot(queue->HeadIndex() + position, value);
      stored = true;
    }
  } else if (kind == 4) {
    auto* queue = static_cast<CDsPriority*>(DsTable_Get(DS_PriorityTable(), index));
    if (queue && position >= 0 && position < queue->Size()) {
      // Replaces the value at this position; no priority is passed.
      queue->ReplaceValue(position, value);
      stored = true;
    }
  } else if (kind == 5) {
    auto* grid = static_cast<CDsGrid*>(DsTable_Get(DS_GridTable(), index));
    if (grid && grid->Inside(position, second)) {
      grid->SetCell(position, second, value);
      stored = true;
    }
  }
  // This function's own value is released whether or not it was stored.
  SValue_Clear(value);
  out.U32(stored ? 1 : 0);
  return true;
}

// Sends one chunk per entry along with the buffer's full size, so a large buffer is fetched over
// several requests.
bool Debug_WriteBuffers(CDebugReader& in, CDebugWriter& out) {
  const int32_t count = in.S32();
  if (count < 0 || !in.Fits(uint32_t(count), 8)) return false;
  out.U32(uint32_t(count));
  for (int32_t k = 0; k < count; ++k) {
    const int32_t id = in.S32();
    const uint32_t chunk = in.U32();
    out.U32(uint32_t(id));
    IBuffer* buffer = Buffer_Get(id);
    if (!buffer || !buffer->m_pData) {
      out.U32(kNoContainer);
      continue;
    }
    const int64_t size = buffer->m_Size;
    // Widened to 64 bits before multiplying, so a large chunk number cannot wrap round to a small
    // offset.
    int64_t offset = int64_t(chunk) * DEBUG_BUFFER_CHUNK;
    // A chunk past the end becomes the last one. With chunks of 1000, size 2500 gives offset 2000
    // and 500 bytes, while size 2000 gives offset 1000 and a full chunk. The offset is sent, so
    // the peer sees which chunk it got.
    if (offset >= size) offset = size > 0 ? (size - 1) / DEBUG_BUFFER_CHUNK * DEBUG_BUFFER_CHUNK : 0;
    const int64_t n = std::clamp<int64_t>(size - offset, 0, DEBUG_BUFFER_CHUNK);
    out.U32(uint32_t(size));
    out.U32(uint32_t(buffer->m_Type));
    out.U32(uint32_t(buffer->m_Alignment));
    out.U32(uint32_t(buffer->m_Position));
    out.U32(uint32_t(offset));
    out.U32(uint32_t(n));
    out.Raw(buffer->m_pData + offset, size_t(n));
  }
  return true;
}

// An entry is an id and a word that says whether it names a texture or a surface. Whatever keeps
// the pixels from being read leaves the pointer null, and the entry is then answered with -1
// alone.
bool Debug_WriteSurfacePixels(CDebugReader& in, CDebugWriter& out) {
  const int32_t count = in.S32();
  if (count < 0 || !in.Fits(uint32_t(count), 8)) return false;
  out.U32(uint32_t(count));
  for (int32_t k = 0; k < count; ++k) {
    const int32_t id = int32_t(in.U32());
    const bool texture = in.U32() != 0;
    int32_t textureId = -1, surfaceId = -1, width = 0, height = 0;
    uint8_t* pixels = nullptr;
    if (std::this_thread::get_id() != g_glThread) {
      // Served while a dialog holds the main thread: no GL here.
    } else if (texture) {
      STexture* object = Texture_GetObject(id);
      if (object && object->width > 0 && object->height > 0) {
        // Drawing still held in the batch is sent first, so that the pixels read back include it.
        Batch_Flush();
        textureId = id;
        width = object->width;
        height = object->height;
        pixels = GR_ReadTexturePixels(object, 0, 0, width, height);
      }
    } else if (Surface_Exists(id) && Surface_GetSize(id, &width, &height) && width > 0 && height > 0) {
      Batch_Flush();
      textureId = Surface_GetTexture(id);
      surfaceId = id;
      pixels = Surface_ReadPixels(id, width, height);
    }
    if (!pixels) {
      out.S32(-1);
      continue;
    }
    // Four bytes per pixel: 640 by 480 gives 1228800.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    out.S32(textureId);
    out.S32(surfaceId);
    out.U32(uint32_t(width));
    out.U32(uint32_t(height));
    out.U32(uint32_t(bytes));
    out.Raw(pixels, size_t(bytes));
    // The pixel block belongs to this function once read, and has been copied into the reply by
    // now.
    MemoryManager::Free(pixels);
  }
  return true;
}

void Debug_WriteRenderState(CDebugWriter& out, bool flag) {
  if (!flag) return out.U32(0);
  // A fixed number: it does not follow RS_COUNT, which bounds the loop below.
  out.U32(38);
  for (int32_t id = 1; id < RS_COUNT; ++id) out.U32(uint32_t(CRenderStateManager::GetRenderState(id)));
  // Adding 0.5 rounds to the nearest step: 0.5 becomes 128, and 1.0 becomes 255. The clamp keeps
  // values outside 0 to 1 from spilling past one byte.
  const uint32_t alpha = uint32_t(std::clamp(GR_GetAlpha(), 0.0f, 1.0f) * 255.0f + 0.5f);
  // Alpha takes the top byte above the 24 colour bits: colour 0x00FF00 with alpha 128 gives
  // 0x8000FF00.
  out.U32((GR_GetColour() & 0xFFFFFFu) | (alpha << 24));
  out.U32(alpha);
  out.U32(GR_3DMode ? 1 : 0);
}

void Debug_WriteTextureInfo(CDebugWriter& out, bool flag) {
  if (!flag) return out.U32(0);
  const int32_t textures = Texture_Count();
  out.S32(textures);
  // With no textures the reply ends after the count, so it reads the same as one with the flag
  // off.
  if (textures < 1) return;
  out.S32(Run_ApplicationSurface);
  const std::vector<int32_t> ids = Surface_Ids();
  out.U32(uint32_t(ids.size()));
  for (int32_t id : ids) out.U32(uint32_t(id));
}
