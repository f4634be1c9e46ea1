/*
 * Lets scripts call native library functions and send text to the console, the debugger and the
 * memory log. A define handler turns a library, a name and type codes into an id from the load
 * hook, and a call handler later hands that id and the remaining arguments to the call hook. The
 * numbered forms pad short argument lists with zeros first, while the general forms work from the
 * exact argument count. The debug handlers write their text out and then offer the same text to
 * the debugger hook. The hooks are shared by all handlers and may be null, which each helper
 * checks before use.
 */
#include "library/debug_output.h"

#include <cstring>
#include <string>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/text.h"
#include "interpreter/interpreter_services.h"
#include "interpreter/vm_error.h"

namespace {

constexpr int32_t kMaxExternalArguments = 16;
constexpr const char* kDefineFailed = "Error defining an external function.";

// The arguments a handler reads: the ones passed, then real zeros for the
// ones its registration promises but the call did not pass.
struct SPaddedArguments {
  // Room for 20 values; the largest need among the instantiated handlers is 9, the id and eight
  // arguments of external_call8.
  SValue values[kMaxExternalArguments + 4] = {};
  SValue* args;
  SPaddedArguments(SValue* given, int argc, int needed) {
    // With enough arguments nothing is copied and args is the caller's own array. Otherwise args
    // points into this object, so it must not outlive the object, and a copied object would still
    // point into the old one. Example: external_call2 given an id and one argument has argc 2 and
    // needed 3, so values[0] and values[1] are filled and values[2] stays zero.
    args = given;
    if (argc >= needed) return;
    for (int i = 0; i < argc && i < int(std::size(values)); ++i) values[i] = given[i];
    args = values;
  }
};

TDebuggerPostHook DebuggerPost = nullptr;
// Each of the three pointers is tested on its own before use, so a registered table may leave some
// of them null.
SExternalHooks Externals = {};

void QueueForDebugger(const char* text) {
  if (Run_Version2 && !Game_DebuggerDisabled && DebuggerPost) DebuggerPost(1, text);
}

int32_t LoadExternal(const char* library, const char* name, int32_t callType, int32_t argumentCount,
                     const int32_t* argumentTypes, bool stringResult) {
  // The -1 here is the same value the define handlers test for, so having no load hook is reported
  // to the script like a failed load.
  if (!Externals.load) return -1;
  return Externals.load(library, name, callType, argumentCount, argumentTypes, stringResult);
}

void CallExternal(int32_t id, int32_t count, SValue* arguments, SValue& result) {
  if (Externals.call) Externals.call(id, count, arguments, result);
  else SValue_SetReal(result, 0.0);
}

void FreeExternal(const char* library) {
  if (Externals.free) Externals.free(library);
}

}  // namespace

void DebugOutput_SetDebuggerHook(TDebuggerPostHook hook) { DebuggerPost = hook; }

void ExternalBuiltins_SetHooks(const SExternalHooks& hooks) { Externals = hooks; }

// external_define0..4: library, name, one type code per argument, result type.
template <int N>
void F_EXTERNAL_DefineTyped(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* given) {
  SPaddedArguments padded(given, argc, N + 3);
  SValue* args = padded.args;
  const char* library = Arg_GetString(args, 0);
  const char* name = Arg_GetString(args, 1);
  // An array cannot have length 0, so N = 0 still gets one element, but the count passed on is N
  // and that element is not counted.
  int32_t types[N > 0 ? N : 1] = {};
  for (int i = 0; i < N; ++i) types[i] = Arg_GetInt32(args, 2 + i);
  // The result type follows the N type codes. For N = 2 the arguments are library 0, name 1, types
  // 2 and 3, result type 4, which is why N + 3 = 5 values are needed.
  int32_t resultType = Arg_GetInt32(args, 2 + N);
  int32_t id = LoadExternal(library, name, 0, N, types, resultType == 1);
  // The error is shown, but the handler still goes on to return -1, so the script can test the id.
  if (id == -1) Error_ShowRuntime(kDefineFailed, false);
  SValue_SetReal(result, id);
}

// external_define5..8: library, name, result type; N real arguments.
template <int N>
void F_EXTERNAL_DefineReals(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* given) {
  SPaddedArguments padded(given, argc, 3);
  SValue* args = padded.args;
  const char* library = Arg_GetString(args, 0);
  const char* name = Arg_GetString(args, 1);
  int32_t resultType = Arg_GetInt32(args, 2);
  // All zeros, the code for a non-string argument; this form has no type codes to read, so the
  // result type sits at index 2 for every N.
  int32_t types[N] = {};
  int32_t id = LoadExternal(library, name, 0, N, types, resultType == 1);
  if (id == -1) Error_ShowRuntime(kDefineFailed, false);
  SValue_SetReal(result, id);
}

// external_call0..8: id and N arguments.
template <int N>
void F_EXTERNAL_CallN(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* given) {
  SPaddedArguments padded(given, argc, N + 1);
  SValue* args = padded.args;
  // args + 1 skips the id, so the hook sees the N call arguments from index 0, zeros included
  // where the script passed too few.
  CallExternal(Arg_GetInt32(args, 0), N, args + 1, result);
}

// The header only declares these templates and their bodies are here, so each N used elsewhere
// must be instantiated in this list; another N would compile in its user but fail to link.
template void F_EXTERNAL_DefineTyped<0>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_DefineTyped<1>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_DefineTyped<2>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_DefineTyped<3>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_DefineTyped<4>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_DefineReals<5>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_DefineReals<6>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_DefineReals<7>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_DefineReals<8>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_CallN<0>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_CallN<1>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_CallN<2>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_CallN<3>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_CallN<4>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_CallN<5>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_CallN<6>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_CallN<7>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);
template void F_EXTERNAL_CallN<8>(SValue&, CGameInstance*, CGameInstance*, int, SValue*);

void F_EXTERNAL_Define(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  // Set before any check, so every early return below leaves -1 as the script's answer.
  SValue_SetReal(result, -1);
  if (argc < 5) {
    Error_ShowRuntime("Wrong number of arguments to external_define()", false);
    return;
  }
  const char* library = Arg_GetString(args, 0);
  const char* name = Arg_GetString(args, 1);
  int32_t callType = Arg_GetInt32(args, 2);
  int32_t resultType = Arg_GetInt32(args, 3);
  int32_t count = Arg_GetInt32(args, 4);
  // The count must match the type codes really passed: argc 7 requires a count of 2. As argc is at
  // least 5 here, a negative count fails too, and the 64-bit sum cannot overflow for a huge count.
  if (int64_t(count) + 5 != argc) {
    Error_ShowRuntime("Wrong number of arguments to external_define()", false);
    return;
  }
  // Must come before the type codes are read, since types has exactly this many elements.
  if (count > kMaxExternalArguments) {
    Error_ShowRuntime("DLL functions can have at most 16 arguments", false);
    return;
  }
  int32_t types[kMaxExternalArguments] = {};
  for (int32_t i = 0; i < count; ++i) types[i] = Arg_GetInt32(args, 5 + i);
  // Beyond four arguments a single nonzero code refuses the definition, and this looks at the raw
  // codes, before they are reduced to 0 and 1 below. A code of 2 is therefore refused with five
  // arguments but becomes 0 with four.
  if (count > 4) {
    for (int32_t i = 0; i < count; ++i) {
      if (types[i] != 0) {
        Error_ShowRuntime("DLL functions with more than 4 arguments cannot have string arguments", false);
        return;
      }
    }
  }
  for (int32_t i = 0; i < count; ++i) types[i] = types[i] == 1 ? 1 : 0;
  int32_t id = LoadExternal(library, name, callType, count, types, resultType == 1);
  if (id == -1) Error_ShowRuntime(kDefineFailed, false);
  SValue_SetReal(result, id);
}

void F_EXTERNAL_Call(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  // A missing id is treated like a negative one: the answer is -1 and no hook runs. This also
  // keeps argc - 1 below from going negative.
  int32_t id = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  if (id < 0) {
    SValue_SetReal(result, -1);
    return;
  }
  SValue called;
  // Starts as real 0, so a call hook that writes no result still gives the script a defined value.
  SValue_SetReal(called, 0);
  CallExternal(id, argc - 1, args + 1, called);
  // The old result is released only after the call has finished; then the new value is moved over
  // it, and called is not released because result now holds its contents.
  SValue_Free(result);
  result = called;
}

void F_EXTERNAL_Free(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  // Works on a whole library by name, not on one id, and leaves result as the caller set it.
  if (argc >= 1) FreeExternal(Arg_GetString(args, 0));
}

void F_SHOW_Debug_Message(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc < 1) return;
  const char* text;
  // Stays null for a string argument, whose characters are borrowed from the value; for other
  // kinds it holds the text buffer that must be freed at the end.
  char* built = nullptr;
  if (SValue_Kind(args[0]) == VALUE_STRING) {
    text = args[0].pRefString && args[0].pRefString->m_pString ? args[0].pRefString->m_pString : "";
  } else {
    int64_t capacity = 256;
    built = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
    char* cursor = built;
    SValue_AppendText(cursor, built, capacity, args[0]);
    text = built;
  }
  size_t left = std::strlen(text);
  const char* rest = text;
  // Up to 1024 bytes go out in one write. For 3000 ASCII bytes the loop writes 1023 and 1023, and
  // the last write gives the remaining 954 with the line break, so the message still ends in just
  // one.
  if (left > 1024) {
    // Pieces of 1023 bytes, each ending short of a character it would split.
    while (left > 1023) {
      const size_t piece = UTF8_BoundaryBefore(rest, left, 1023);
      // The precision is needed because a piece is not null-terminated; only the final rest is.
      DebugConsole->Output("%.*s", static_cast<int>(piece), rest);
      rest += piece;
      left -= piece;
    }
  }
  DebugConsole->Output("%s\n", rest);
  // Posts the full text from its start, not the last piece, and must come before the buffer is
  // freed.
  QueueForDebugger(text);
  MemoryManager::Free(built);
}

void F_SHOW_Debug_Overlay(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc < 1) return;
  // Only the bit with value 2 is set or cleared; other overlay flags keep their state.
  if (Arg_GetBool(args, 0)) DebugOverlay_Flags |= 2;
  else DebugOverlay_Flags &= ~2;
}

void F_DEBUG_Event(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc < 1) return;
  const char* text = Arg_GetString(args, 0);
  if (!text) text = "";
  // Logged through "%s" so that percent signs in the script's text are not taken as format codes.
  MemoryManager::LogEvent("%s", text);
  struct SCommand {
    const char* name;
    size_t compared;
    void (*apply)();
  };
  // Commands act on process-wide settings. To add one, give the number of leading bytes that must
  // match, and mind the order, as the first match ends the search.
  static const SCommand commands[] = {
      {"DumpMemory", 6, [] { MemoryManager::DumpMemory(); }},
      {"VMTraceOn", 9, [] { VM_TraceFlag = true; }},
      {"VMTraceOff", 10, [] { VM_TraceFlag = false; }},
      {"VMBadRefsIgnore", 15, [] { VMBadRefsIgnore = true; }},
      {"VMBadRefsCrash", 14, [] { VMBadRefsIgnore = false; }},
      {"MultithreadGCOn", 15, [] { VM_MultithreadGC = true; }},
      {"MultithreadGCOff", 15, [] { VM_MultithreadGC = false; }},
  };
  for (const SCommand& command : commands) {
    // Only the first compared bytes count and anything after them is ignored: "VMTraceOn please"
    // turns tracing on. Text matching no command is still logged and posted.
    if (std::strncmp(text, command.name, command.compared) == 0) {
      command.apply();
      break;
    }
  }
  QueueForDebugger(text);
}
