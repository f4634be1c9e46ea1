// The script call stack as text: for runtime error reports, for objects
// created with allocation tracking and for debug_get_callstack.
//
// Levels are read from the frames, innermost first: a frame's own level
// (its running unit and instruction), then its call records from the
// current one outward, each describing the caller it saved.
#include "interpreter/vm_callstack.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/report_name.h"
#include "foundation/value.h"
#include "foundation/value_helpers.h"
#include "interpreter/vm_frame.h"

namespace {

struct SLevel {
  const char* name;
  const VMBuffer* lineTable;
  const char* sourceText;
  int32_t offset;
};

template <typename F>
void ForEachRecord(const SVMFrame* frame, F&& visit) {
  const uint8_t* base = frame->base;
  for (int32_t k = 0; k < frame->depth && base; ++k) {
    SVMCallRecord record;
    std::memcpy(&record, base, sizeof record);  // records sit on any 4-byte boundary
    if (!record.unit) break;
    visit(SLevel{record.unit->name, record.unit->lineTable, record.unit->sourceText, record.instructionOffset});
    base = record.baseDistance == -1 ? nullptr : base + record.baseDistance;
  }
}

SLevel FrameLevel(const SVMFrame* frame) {
  return SLevel{VM_FrameName(frame), VM_FrameLineTable(frame), VM_FrameSourceText(frame), frame->instructionOffset};
}

// Line and "#line" source name of a level; the name is freed by the caller.
int32_t LineOf(const SLevel& level, char** sourceName) {
  if (sourceName) *sourceName = nullptr;
  if (!level.lineTable) return -1;
  return VM_GetSourceLine(VM_FindLineEntry(level.lineTable, level.offset), level.sourceText, sourceName);
}

// The formatted text whole.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text;
  if (written >= int(sizeof buffer)) {
    text.resize(size_t(written));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  } else if (written > 0) {
    text.assign(buffer, size_t(written));
  }
  va_end(again);
  return text;
}

const char* NameOrNull(const char* name) { return name ? name : "(null)"; }

// A name or a source line as a report shows it (Error_ReportName).
std::string Shown(const char* name) {
  const SReportName shown = Error_ReportName(NameOrNull(name));
  return std::string(shown.text, size_t(shown.length)) + shown.marker;
}

// A "#line" name beginning with "vnl_Object" gives the action number: its trailing digits.
void ActionFromName(const char* sourceName, int32_t& actionNumber) {
  if (!sourceName || std::strncmp(sourceName, "vnl_Object", 10) != 0) return;
  size_t n = std::strlen(sourceName);
  size_t start = n;
  while (start > 0 && sourceName[start - 1] >= '0' && sourceName[start - 1] <= '9') --start;
  actionNumber = start < n ? std::atoi(sourceName + start) : 0;
}

// "called from - name (line n) - text" for a level with a line table, else "name".
std::string CallerLine(const SLevel& level, int32_t& actionNumber) {
  if (!level.lineTable) return Shown(level.name) + "\n";
  char* sourceName = nullptr;
  const int32_t* entry = VM_FindLineEntry(level.lineTable, level.offset);
  int32_t line = VM_GetSourceLine(entry, level.sourceText, &sourceName);
  ActionFromName(sourceName, actionNumber);
  std::string text = Format("called from - %s (line %d) - %s\n", Shown(sourceName ? sourceName : level.name).c_str(),
                            line, Shown(VM_GetSourceLineText(entry, level.sourceText)).c_str());
  VM_Free(sourceName);
  return text;
}

// The action number a level's "#line" name gives, without its text.
void NoteAction(const SLevel& level, int32_t& actionNumber) {
  if (!level.lineTable) return;
  char* sourceName = nullptr;
  LineOf(level, &sourceName);
  ActionFromName(sourceName, actionNumber);
  VM_Free(sourceName);
}

// A report lists this many of a frame's innermost and outermost call records;
// the levels between are counted in one line (a runaway recursion would
// otherwise fill it with millions of lines).
constexpr int32_t kListedAtEachEnd = 50;

}  // namespace

void VM_AppendCallStackReport(std::string& callStack, int32_t& actionNumber, std::string& location) {
  const SVMFrame* innermost = VMCurrentFrame;
  if (!innermost) return;
  for (const SVMFrame* frame = innermost; frame; frame = frame->older) {
    SLevel level = FrameLevel(frame);
    char* sourceName = nullptr;
    const int32_t* entry = level.lineTable ? VM_FindLineEntry(level.lineTable, level.offset) : nullptr;
    int32_t line = level.lineTable ? VM_GetSourceLine(entry, level.sourceText, &sourceName) : -1;
    const std::string shown = Shown(sourceName ? sourceName : level.name);
    const std::string source =
        Shown(level.lineTable ? VM_GetSourceLineText(entry, level.sourceText) : "<unknown source line>");
    if (frame == innermost) {
      ActionFromName(sourceName, actionNumber);
      callStack += std::string(92, '-') + "\n";
      callStack += Format("stack frame is\n%s (line %d)\n", shown.c_str(), line);
      location = level.lineTable ? Format(" at %s (line %d) - %s\n", shown.c_str(), line, source.c_str())
                                 : "at " + Shown(level.name) + "\n";
    } else {
      callStack += Format("called from - %s (line %d) - %s\n", shown.c_str(), line, source.c_str());
    }
    VM_Free(sourceName);
    int32_t records = 0;
    ForEachRecord(frame, [&](const SLevel&) { ++records; });
    int32_t k = 0;
    ForEachRecord(frame, [&](const SLevel& caller) {
      if (records <= 2 * kListedAtEachEnd || k < kListedAtEachEnd || k >= records - kListedAtEachEnd) {
        callStack += CallerLine(caller, actionNumber);
      } else {
        NoteAction(caller, actionNumber);
        if (k == kListedAtEachEnd)
          callStack += Format("... %d more script levels ...\n", records - 2 * kListedAtEachEnd);
      }
      ++k;
    });
  }
}

char* VM_GetCallStackText() {
  if (!VMCurrentFrame) return VM_StrDup("allocated_outside_vm:-1");
  std::string text;
  auto add = [&](const SLevel& level) {
    text += Format("%s:%d\n", level.name ? level.name : "(null)", LineOf(level, nullptr));
  };
  for (const SVMFrame* frame = VMCurrentFrame; frame; frame = frame->older) {
    add(FrameLevel(frame));
    ForEachRecord(frame, add);
  }
  return VM_StrDup(text.c_str());
}

void F_DEBUG_Get_Callstack(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args) {
  int32_t n = 1;
  for (const SVMFrame* frame = VMCurrentFrame; frame; frame = frame->older) n += frame->depth + 1;
  SValue_Free(result);
  result.kind = VALUE_ARRAY;
  result.flags = 0;
  result.pRefArray = SRefArray_Create(&result);
  SValue zero{};
  SValue_SetElement(result, zero, n - 1);  // one row of n reals 0
  int32_t k = 0;
  auto put = [&](const SLevel& level) {
    SValue text{};
    std::string s =
        level.lineTable ? Format("%s:%d", NameOrNull(level.name), LineOf(level, nullptr)) : NameOrNull(level.name);
    SValue_InitString(text, s.c_str());
    SValue_SetElement(result, text, k++);
    SValue_Free(text);
  };
  for (const SVMFrame* frame = VMCurrentFrame; frame; frame = frame->older) {
    put(FrameLevel(frame));
    ForEachRecord(frame, put);
    if (k > 49) break;
  }
}
