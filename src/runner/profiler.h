// The frame profiler: times the frame, the step and every timed region
// (engine markers, code units, built-in calls) as a call tree, writes a text
// report to a file, and hands its totals to the debugger. One global
// instance behind static members; main thread only. Regions open and close
// only while Profiler_On is set.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/run_globals.h"

class IBuffer;

// Categories of timed regions.
constexpr int32_t PROFILE_BUILTIN = 0;    // id: the built-in's registry index
constexpr int32_t PROFILE_CODE_UNIT = 1;  // id: the code unit's index
constexpr int32_t PROFILE_MARKER = 6;     // id: one of the engine markers below

// Engine markers (category 6).
enum EProfileMarker : int32_t {
  PROFILE_HANDLE_COLLISION = 0,
  PROFILE_HANDLE_STEP = 4,
  PROFILE_HANDLE_INSTANCE_MOVEMENT = 5,
  PROFILE_UPDATE_ACTIVE_LISTS = 7,
  PROFILE_HANDLE_ALARM = 8,
  PROFILE_HANDLE_MOUSE = 9,
  PROFILE_HANDLE_OTHER = 10,
  PROFILE_ROOM_SPEED_SYNC = 20,
  PROFILE_DO_A_STEP = 21,
  PROFILE_MARKER_COUNT = 27,
};

// The profiler's own time during the previous frame (the tick takes it off its elapsed time).
extern int64_t Profiler_PreviousOverhead;

class CProfiler {
 public:
  // Sets up at Run_Start: with a dump path (no directory part: in the save
  // area) the profiler is on and dumps every interval seconds (0: only at the
  // end); without one it waits for the debugger, and version-1 content then
  // also keeps a record of every frame.
  static void Init(const char* dumpPath, int32_t interval);
  static void FrameStart();
  static void FrameEnd();
  static void Push(int32_t category, int32_t id);
  static void Pop();
  static void BeginStep();
  static void EndStep();
  static void SetEnabled(bool enabled);
  // Suspends the frame timing while the debugger holds the game paused.
  static void SetSuspended(bool suspended);
  // The debugger's block: totals, the node tree and the frame records; then
  // everything starts again from zero.
  static void WriteToBuffer(IBuffer* buffer);
  static void DumpToFile();
  // The final dump at the end of a run.
  static void Finish();
  static void Free();
  // Whether profiling is on; the interpreter marks units, script calls
  // (category 1, the unit's index) and built-in calls (category 0, the
  // function index) only then.
  static bool IsOn() { return Profiler_On != 0; }
  // The marker's report name, or null for an id out of range.
  static const char* MarkerName(int32_t id);
};

// Opens a region for a scope when the profiler is on; closes it on every way out.
class CProfileScope {
 public:
  CProfileScope(int32_t category, int32_t id) : m_on(Profiler_On != 0) {
    if (m_on) CProfiler::Push(category, id);
  }
  ~CProfileScope() {
    if (m_on) CProfiler::Pop();
  }
  CProfileScope(const CProfileScope&) = delete;
  CProfileScope& operator=(const CProfileScope&) = delete;

 private:
  bool m_on;
};
