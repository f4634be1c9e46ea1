/*
 * Builds a call tree from paired Push and Pop calls and sums counts and microseconds in its nodes
 * over many frames. FrameStart raises Profiler_On for one frame, regions nest through a stack
 * whose top names the current node, and FrameEnd adds the frame to the totals. Time spent in Push
 * is gathered as overhead and subtracted from the measured times. The tree leaves either as a text
 * report, which keeps the totals running, or through WriteToBuffer, which clears them. Init must
 * come first, since Push, Pop and FrameEnd do nothing until it has run.
 */
#include "runner/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "foundation/value.h"
#include "interpreter/code_unit.h"
#include "library/buffer.h"

int64_t Profiler_PreviousOverhead = 0;

namespace {

// One region under one parent; the same region reached from two parents has two nodes. Links are
// indices into SProfiler::nodes, with -1 for none, so they survive the vector growing. The count
// and total run on across frames, while frameTime is zeroed after each frame record.
struct SProfileNode {
  uint32_t key = 0;
  int64_t count = 0;
  int64_t total = 0;
  int32_t firstChild = -1;
  int32_t nextSibling = -1;
  int32_t frameTime = 0;
};

// An open region. Its start is a clock reading with the overhead so far already taken off, so it
// compares only with readings adjusted the same way.
struct SMarkerEntry {
  int32_t category, id, node;
  int64_t start;
};

// Indexed by marker id, so the order is fixed by EProfileMarker: entry 21, for example, must stay
// "DoAStep".
const char* const kMarkerNames[PROFILE_MARKER_COUNT] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

// All state lives here so that Init and Free can reset it by assigning a fresh object. Times are
// in microseconds; interval is in seconds.
struct SProfiler {
  int64_t overhead = 0;
  std::vector<SMarkerEntry> stack;
  std::vector<SProfileNode> nodes;
  bool initialised = false, enabled = false, suspended = false, inFrame = false;
  bool recordPerFrame = false, dumpToFile = false;
  std::string dumpPath;
  int64_t lastDump = 0;
  std::vector<std::string> unitNames;
  bool namesBuilt = false;
  int32_t interval = 0;
  int32_t frameCount = 0;
  int64_t frameStart = 0;
  int64_t totalFrame = 0, totalPeriod = 0, stepStart = 0, totalStep = 0, lastStep = 0;
  int32_t current = 0;
  std::vector<uint32_t> records;
};

// The object is created on first use and never deleted, so the reference stays valid until the
// process ends, even while statics are being destroyed.
SProfiler& P() {
  static auto* profiler = new SProfiler();
  return *profiler;
}

// The category takes the top 4 bits and the id the low 28: marker 21 in category 6 gives
// 0x60000015. An id of -1 is masked to 0x0FFFFFFF, so KeyId never returns a negative number.
uint32_t Key(int32_t category, int32_t id) { return uint32_t(category) << 28 | (uint32_t(id) & 0x0FFFFFFF); }
int32_t KeyCategory(uint32_t key) { return int32_t(key >> 28); }
int32_t KeyId(uint32_t key) { return int32_t(key & 0x0FFFFFFF); }
// The debugger's form of a key is decimal: category 6 with id 21 becomes 600021.
uint32_t WireKey(uint32_t key) { return uint32_t(KeyId(key) + KeyCategory(key) * 100000); }

// Node 0 is the root, with key 0, and stands for no region. It must exist before any Push, because
// current starts at 0 and FindOrAddChild indexes it at once.
void ResetTree(SProfiler& p) {
  p.nodes.clear();
  p.nodes.reserve(128);
  p.nodes.push_back(SProfileNode{});
  p.current = 0;
  p.stack.clear();
}

// Searches the children of the current node and appends a new one at the tail, so siblings stay in
// the order they were first seen.
int32_t FindOrAddChild(SProfiler& p, int32_t category, int32_t id) {
  const uint32_t key = Key(category, id);
  int32_t last = -1;
  for (int32_t n = p.nodes[size_t(p.current)].firstChild; n >= 0; n = p.nodes[size_t(n)].nextSibling) {
    if (p.nodes[size_t(n)].key == key) return n;
    last = n;
  }
  const int32_t index = int32_t(p.nodes.size());
  SProfileNode node;
  node.key = key;
  // This may move the whole vector, which is why nodes are addressed by index here and in the
  // stack.
  p.nodes.push_back(node);
  if (last < 0) {
    p.nodes[size_t(p.current)].firstChild = index;
  } else {
    p.nodes[size_t(last)].nextSibling = index;
  }
  return index;
}

void WriteLine(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Adds the newline itself and cuts the text at 1021 characters.
void WriteLine(FILE* file, const char* format, ...) {
  char line[1022];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(file, "%s\n", line);
}

// An id past its table, an unnamed unit or an unknown category gives "<?>", so a report row always
// has a name. Unit names come from the copy DumpToFile makes.
std::string EntryName(const SProfiler& p, uint32_t key) {
  const int32_t id = KeyId(key);
  const char* name = nullptr;
  switch (KeyCategory(key)) {
    case PROFILE_BUILTIN:
      if (id < Code_Function_Count && Code_Function_Table) name = Code_Function_Table[id]->name;
      break;
    case PROFILE_CODE_UNIT:
      if (id < Code_UnitCount && size_t(id) < p.unitNames.size() && !p.unitNames[size_t(id)].empty())
        name = p.unitNames[size_t(id)].c_str();
      break;
    case PROFILE_MARKER:
      if (CProfiler::MarkerName(id)) return std::string("[") + CProfiler::MarkerName(id) + "]";
      break;
    default:
      break;
  }
  return name && *name ? name : "<?>";
}

}  // namespace

const char* CProfiler::MarkerName(int32_t id) {
  return id >= 0 && id < PROFILE_MARKER_COUNT ? kMarkerNames[id] : nullptr;
}

void CProfiler::Init(const char* dumpPath, int32_t interval) {
  SProfiler& p = P();
  p = SProfiler{};
  p.initialised = true;
  // An empty path counts as no path, which leaves the profiler off until SetEnabled.
  p.dumpToFile = dumpPath != nullptr && *dumpPath != '\0';
  p.recordPerFrame = !p.dumpToFile && !Run_Version2;
  p.interval = interval;
  p.stack.reserve(10);
  ResetTree(p);
  // Even with a dump path, timing begins only at the next FrameStart, so no frame is measured from
  // its middle.
  Profiler_On = 0;
  if (p.recordPerFrame) p.records.reserve(0x8000);
  if (p.dumpToFile) {
    p.enabled = true;
    const std::string path = dumpPath;
    p.dumpPath = path.find('/') == std::string::npos ? LoadSave_GetSavePath(dumpPath) : path;
  }
}

void CProfiler::FrameStart() {
  SProfiler& p = P();
  if (!p.initialised || !p.enabled || p.suspended) {
    Profiler_On = 0;
    // Zero marks a gap, so the time spent disabled or suspended is not added to totalPeriod when
    // frames resume.
    p.frameStart = 0;
    return;
  }
  Profiler_On = 1;
  p.inFrame = true;
  // Published before the reset, so the tick reads the cost of the frame just ended.
  Profiler_PreviousOverhead = p.overhead;
  p.overhead = 0;
  // Drops regions left open by the previous frame; the nodes and their totals stay.
  p.stack.clear();
  p.current = 0;
  const int64_t now = Timing_Time();
  if (p.frameStart != 0) p.totalPeriod += now - p.frameStart;
  p.frameStart = now;
}

void CProfiler::Push(int32_t category, int32_t id) {
  SProfiler& p = P();
  if (!p.initialised) return;
  const int64_t t0 = Timing_Time();
  const int32_t node = FindOrAddChild(p, category, id);
  p.current = node;
  p.stack.push_back({category, id, node, 0});
  const int64_t t1 = Timing_Time();
  p.overhead += t1 - t0;
  // The cost of this Push is in the overhead before the start is taken. With 5 spent earlier and 2
  // here, ending at clock 100, the start is 93. If nested pushes then cost 3 and Pop reads 150,
  // the elapsed time is (150 - 10) - 93 = 47, which is the 50 that passed less those 3.
  p.stack.back().start = t1 - p.overhead;
}

void CProfiler::Pop() {
  SProfiler& p = P();
  // A region whose opening the debugger's reset has swept away closes nothing.
  if (!p.initialised || p.stack.empty()) return;
  const int64_t t = Timing_Time();
  const SMarkerEntry entry = p.stack.back();
  p.stack.pop_back();
  const uint32_t elapsed = uint32_t((t - p.overhead) - entry.start);
  if (size_t(entry.node) < p.nodes.size()) {
    SProfileNode& node = p.nodes[size_t(entry.node)];
    node.count += 1;
    node.total += elapsed;
    node.frameTime += int32_t(elapsed);
  }
  // Returns to the enclosing region, or to the root when none is open.
  p.current = p.stack.empty() ? 0 : p.stack.back().node;
}

void CProfiler::BeginStep() {
  SProfiler& p = P();
  // Taken before the marker opens, but the cost of that Push lands in the overhead and cancels out
  // in EndStep.
  p.stepStart = Timing_Time() - p.overhead;
  p.lastStep = 0;
  Push(PROFILE_MARKER, PROFILE_DO_A_STEP);
}

void CProfiler::EndStep() {
  Pop();
  SProfiler& p = P();
  p.lastStep = Timing_Time() - p.overhead - p.stepStart;
  p.totalStep += p.lastStep;
}

void CProfiler::FrameEnd() {
  SProfiler& p = P();
  p.inFrame = false;
  // If profiling was switched off during the frame, the frame is not counted at all.
  if (!Profiler_On || !p.initialised) return;
  p.frameCount += 1;
  const int64_t now = Timing_Time();
  const int64_t frameTime = now - p.frameStart - p.overhead;
  p.totalFrame += frameTime;
  if (p.recordPerFrame) {
    p.records.push_back(uint32_t(frameTime));
    p.records.push_back(uint32_t(p.lastStep));
    p.records.push_back(uint32_t(p.nodes.size()));
    // A frame's record is three words, then three for each node once a region exists. A root with
    // two regions takes 3 + 9 = 12 words; a lone root adds none, though its count of 1 is still
    // written.
    if (p.nodes.size() >= 2) {
      for (SProfileNode& node : p.nodes) {
        p.records.push_back(WireKey(node.key));
        p.records.push_back(uint32_t(node.frameTime));
        node.frameTime = 0;
        // Sibling in the high half and child in the low half; -1 becomes 0xFFFF, so sibling 3 with
        // no child is 0x0003FFFF.
        p.records.push_back(uint32_t(node.nextSibling) << 16 | (uint32_t(node.firstChild) & 0xFFFF));
      }
    }
  }
  if (p.dumpToFile && p.interval >= 1) {
    // The first frame only starts the clock, so the first dump comes one full interval later.
    if (p.lastDump == 0) p.lastDump = now;
    // 64 bits: intervals past 2147 seconds do not wrap into a dump every frame.
    if (now - p.lastDump > int64_t(p.interval) * 1000000) {
      DumpToFile();
      p.lastDump = now;
    }
  }
}

void CProfiler::DumpToFile() {
  SProfiler& p = P();
  DebugConsole->Output("Dumping profile data to %s\n", p.dumpPath.c_str());
  const std::string directory = File_ExtractDir(p.dumpPath);
  if (!directory.empty()) File_CreateDirectory(directory);
  FILE* file = LoadSave_OpenRegular(p.dumpPath.c_str(), "w");
  if (!file) {
    DebugConsole->Output("...FAILED to open file\n");
    return;
  }
  // Names are gathered once, at the first dump, and reused until Init or Free resets the profiler.
  if (!p.namesBuilt) {
    p.namesBuilt = true;
    p.unitNames.assign(size_t(std::max(Code_UnitCount, 0)), std::string());
    for (CCodeUnit* unit = Code_UnitList; unit; unit = unit->next)
      if (unit->index >= 0 && unit->index < Code_UnitCount && unit->name) p.unitNames[size_t(unit->index)] = unit->name;
  }
  struct SEntry {
    uint32_t key;
    int64_t count, total;
  };
  std::vector<SEntry> entries;
  // Skips the root and merges nodes with the same key, so a region called from several parents
  // gets one row. Times include nested regions, so the rows add up to more than the frame.
  for (size_t n = 1; n < p.nodes.size(); ++n) {
    const SProfileNode& node = p.nodes[n];
    auto found = std::find_if(entries.begin(), entries.end(), [&](const SEntry& e) { return e.key == node.key; });
    if (found == entries.end()) {
      entries.push_back({node.key, node.count, node.total});
    } else {
      found->count += node.count;
      found->total += node.total;
    }
  }
  // Equal totals keep the order in which their regions were first seen.
  std::stable_sort(entries.begin(), entries.end(), [](const SEntry& a, const SEntry& b) { return a.total > b.total; });
  const float frames = float(p.frameCount);
  // Without a counted frame the averages are 0 rather than a division by zero.
  const float perFrame = p.frameCount > 0 ? 1.0f / frames : 0.0f;
  const float frameMs = float(p.totalFrame) * 0.001f, stepMs = float(p.totalStep) * 0.001f;
  // The newline in the format comes on top of the one WriteLine adds, leaving a blank line below
  // the title.
  WriteLine(file, "%s (%s)\n", Run_GameFilePath ? Run_GameFilePath : "", "iOS");
  WriteLine(file, "%-30s %d", "Frame Count:", p.frameCount);
  WriteLine(file, "%-30s %d", "Frame total ms:", int32_t(frameMs));
  WriteLine(file, "%-30s %.2f", "Average frame time(ms):", double(frameMs * perFrame));
  WriteLine(file, "%-30s %.2f", "Average step time(ms):", double(stepMs * perFrame));
  WriteLine(file, "%s", "");
  WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const SEntry& e : entries) {
    const float ms = float(e.total) * 0.001f;
    // A region that was opened but never closed has a count of 0 and reports 0 per call.
    const float perCall = e.count > 0 ? ms / float(e.count) : 0.0f;
    WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", EntryName(p, e.key).c_str(), double(ms * perFrame),
              double(perCall), double(float(e.count) * perFrame));
  }
  std::fclose(file);
}

void CProfiler::WriteToBuffer(IBuffer* buffer) {
  SProfiler& p = P();
  auto write = [&](int32_t type, double value) {
    SValue v{};
    SValue_SetReal(v, value);
    buffer->Write(type, v);
  };
  // Inside a frame, or with no frame counted, the block is a single 0 and the totals are kept for
  // a later request.
  if (p.inFrame || p.frameCount == 0) {
    write(BUFFER_S32, 0);
    return;
  }
  write(BUFFER_S32, p.frameCount);
  write(BUFFER_F32, float(p.totalFrame) * 0.001f);
  write(BUFFER_F32, float(p.totalStep) * 0.001f);
  write(BUFFER_F32, float(p.totalPeriod) * 0.001f);
  write(BUFFER_S32, double(p.nodes.size()));
  if (p.nodes.size() >= 2) {
    for (const SProfileNode& node : p.nodes) {
      write(BUFFER_U32, WireKey(node.key));
      write(BUFFER_U32, uint32_t(node.count));
      write(BUFFER_U32, uint32_t(node.total));
      write(BUFFER_S32, node.firstChild);
      write(BUFFER_S32, node.nextSibling);
    }
  }
  if (p.recordPerFrame) {
    write(BUFFER_U32, 1);
    // Sent as 4-byte elements with no length in front; the node count in each frame's third word
    // tells the reader where the next frame begins.
    if (!p.records.empty()) buffer->WriteBytes(p.records.data(), 4, int32_t(p.records.size()));
    p.records.clear();
  } else {
    write(BUFFER_U32, 0);
  }
  p.frameCount = 0;
  p.totalFrame = p.totalStep = p.totalPeriod = 0;
  ResetTree(p);
}

// Switching off takes effect at once, switching on only at the next FrameStart. A CProfileScope
// already open still closes its region, since it remembers that it opened one.
void CProfiler::SetEnabled(bool enabled) {
  P().enabled = enabled;
  if (!enabled) Profiler_On = 0;
}

void CProfiler::SetSuspended(bool suspended) {
  P().suspended = suspended;
  if (suspended) Profiler_On = 0;
}

void CProfiler::Finish() {
  SProfiler& p = P();
  if (p.initialised && p.dumpToFile && !p.dumpPath.empty()) DumpToFile();
}

void CProfiler::Free() {
  SProfiler& p = P();
  if (!p.initialised) return;
  p = SProfiler{};
  Profiler_On = 0;
}
