// The vertex_format_ built-ins: a format built element by element between
// vertex_format_begin and vertex_format_end.
#include <string>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/value.h"
#include "rendering/batch.h"
#include "rendering/rendering_services.h"
#include "rendering/vertex_format.h"

namespace {

// Owned here from begin until end hands it to the format table; null means no format is being
// built.
SVertexFormat* Building = nullptr;
// The bit the next element will take. Shifting out of bit 31 leaves 0, which AddNamed reads as 32
// elements used.
uint32_t NextBit = 0;

// A named element: its own messages, at most 32 of them.
void AddNamed(const char* name, int32_t type, int32_t usage) {
  const std::string prefix = std::string(name) + "(): ";
  if (!Building) {
    Error_ShowRuntime((prefix + "haven't started a new format.").c_str(), false);
    return;
  }
  if (NextBit == 0) {
    Error_ShowRuntime((prefix + "Too many elements").c_str(), false);
    return;
  }
  VertexFormat_AddElement(Building, type, usage, NextBit);
  NextBit <<= 1;
}

// The result is -1 even on success, since the id exists only once vertex_format_end registers the
// format.
VANTOR_BUILTIN(F_VERTEX_Format_Begin) {
  SValue_SetReal(result, -1);
  if (argc != 0) {
    Error_ShowRuntime("vertex_format_begin(): Illegal argument count", false);
    return;
  }
  // The format in progress is kept, so the script can still add to it and end it.
  if (Building) {
    Error_ShowRuntime("vertex_format_begin(): Can't start a new format, still creating another one.", false);
    return;
  }
  Building = new SVertexFormat();
  NextBit = 1;
}

VANTOR_BUILTIN(F_VERTEX_Format_Delete) {
  Batch_Flush();
  const int32_t id = int32_t(Arg_GetUInt32(args, 0));
  // An id that finds no format, such as one already deleted, is ignored without a message.
  if (SVertexFormat* format = VertexFormat_Find(id)) VertexFormat_Free(format);
}

VANTOR_BUILTIN(F_VERTEX_Format_End) {
  SValue_SetReal(result, -1);
  if (!Building) {
    Error_ShowRuntime("vertex_format_end(): Can't end format, you haven't started one yet.", false);
    return;
  }
  // Register takes ownership, so Building is cleared below without being deleted.
  SValue_SetReal(result, VertexFormat_Register(Building));
  Building = nullptr;
  NextBit = 0;
}

VANTOR_BUILTIN(F_VERTEX_Format_Add_Position) { AddNamed("vertex_format_add_position", VT_FLOAT2, USAGE_POSITION); }
VANTOR_BUILTIN(F_VERTEX_Format_Add_Position_3d) {
  AddNamed("vertex_format_add_position_3d", VT_FLOAT3, USAGE_POSITION);
}
VANTOR_BUILTIN(F_VERTEX_Format_Add_Colour) { AddNamed("vertex_format_add_colour", VT_COLOUR, USAGE_COLOUR); }
VANTOR_BUILTIN(F_VERTEX_Format_Add_Normal) { AddNamed("vertex_format_add_normal", VT_FLOAT3, USAGE_NORMAL); }
VANTOR_BUILTIN(F_VERTEX_Format_Add_Textcoord) {
  AddNamed("vertex_format_add_textcoord", VT_FLOAT2, USAGE_TEXCOORD);
}

// Takes type and usage as numbers from the script, so both are range-checked before they reach the
// format.
VANTOR_BUILTIN(F_VERTEX_Format_Add_Custom) {
  const int32_t type = Arg_GetInt32(args, 0), usage = Arg_GetInt32(args, 1);
  if (type < 1 || type > 6) {
    Error_ShowRuntime("vertex_format_add_custom(): illegal types", false);
    return;
  }
  // Staying within 1 to 14 keeps the usage inside the 16 counters of VertexFormat_BuildGLAttribs
  // and the shift into usageMask in range.
  if (usage < 1 || usage > 14) {
    Error_ShowRuntime("vertex_format_add_custom(): illegal usage", false);
    return;
  }
  // Silent here, whereas the named elements report that no format was started.
  if (!Building) return;
  VertexFormat_AddElement(Building, type, usage, NextBit);
  NextBit <<= 1;
}

}  // namespace

void InitVertexFormatFunctions() {
  // The colour/color and textcoord/texcoord spellings share one function each, so their messages
  // name the first spelling whichever one the script called.
  static const SBuiltinRow kRows[] = {
      {"vertex_format_begin", F_VERTEX_Format_Begin, 0},
      {"vertex_format_delete", F_VERTEX_Format_Delete, 1},
      {"vertex_format_end", F_VERTEX_Format_End, 0},
      {"vertex_format_add_position", F_VERTEX_Format_Add_Position, 0},
      {"vertex_format_add_position_3d", F_VERTEX_Format_Add_Position_3d, 0},
      {"vertex_format_add_colour", F_VERTEX_Format_Add_Colour, 0},
      {"vertex_format_add_color", F_VERTEX_Format_Add_Colour, 0},
      {"vertex_format_add_normal", F_VERTEX_Format_Add_Normal, 0},
      {"vertex_format_add_textcoord", F_VERTEX_Format_Add_Textcoord, 0},
      {"vertex_format_add_texcoord", F_VERTEX_Format_Add_Textcoord, 0},
      {"vertex_format_add_custom", F_VERTEX_Format_Add_Custom, 2},
  };
  Code_Function_RegisterRows(kRows);
}

// The format was never registered, so it has no id that queued vertices could name and needs no
// flush. With nothing being built this does no harm, as deleting null is a no-op.
void VertexFormat_AbandonBuilding() {
  delete Building;
  Building = nullptr;
  NextBit = 0;
}
