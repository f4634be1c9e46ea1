// The argument built-in variables: argument (by index), argument0 to
// argument15 and argument_count, over the running level's arguments.
// Argument values may sit on any 4-byte stack boundary: they are copied in
// and out, never referenced in place.
#include <cstdint>
#include <cstring>

#include "foundation/console.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_frame.h"

namespace {

constexpr int32_t kNamedArguments = 16;

uint8_t* ArgumentAt(int32_t n) { return reinterpret_cast<uint8_t*>(VMArguments) + 16 * n; }

SValue LoadArgument(int32_t n) {
  SValue v;
  std::memcpy(&v, ArgumentAt(n), sizeof v);
  return v;
}

// Runs a change on argument n where it lies (through an aligned copy when
// it is not aligned; an array it comes to own keeps the real slot as owner).
template <typename F>
void ChangeArgument(int32_t n, F&& change) {
  uint8_t* at = ArgumentAt(n);
  if ((reinterpret_cast<uintptr_t>(at) & (alignof(SValue) - 1)) == 0) {
    change(*reinterpret_cast<SValue*>(at));
    return;
  }
  SValue copy;
  std::memcpy(&copy, at, sizeof copy);
  change(copy);
  if (SValue_Kind(copy) == VALUE_ARRAY && copy.pRefArray && copy.pRefArray->owner == &copy)
    copy.pRefArray->owner = reinterpret_cast<SValue*>(at);
  std::memcpy(at, &copy, sizeof copy);
}

bool GetArgument(CGameInstance*, int32_t index, SValue* result) {
  if (index < 0 || index >= VMArgumentCount || !VMArguments) {
    Error_ShowRuntime("illegal access of argument, argument is not provided to script", true);
    *result = SValue_MakeUndefined();
    return true;
  }
  SValue argument = LoadArgument(index);
  *result = SValue_MakeUndefined();
  SValue_Copy(*result, argument);
  return true;
}

bool SetArgument(CGameInstance*, int32_t index, const SValue* value) {
  int32_t n = index < 0 || index >= kNamedArguments ? 0 : index;
  // The running level holds exactly argument_count values: nothing to write beyond them.
  if (n >= VMArgumentCount || !VMArguments) return true;
  ChangeArgument(n, [&](SValue& slot) {
    SValue_Clear(slot);
    SValue_Copy(slot, *value);
  });
  return true;
}

template <int32_t N>
bool GetNumbered(CGameInstance*, int32_t index, SValue* result) {
  *result = SValue_MakeUndefined();
  if (VMArgumentCount <= N || !VMArguments) return true;
  SValue argument = LoadArgument(N);
  SValue_GetElement(*result, argument, index);
  return true;
}

template <int32_t N>
bool SetNumbered(CGameInstance*, int32_t index, const SValue* value) {
  if (VMArgumentCount <= N || !VMArguments) return true;
  ChangeArgument(N, [&](SValue& slot) { SValue_Assign(slot, *value, index); });
  return true;
}

bool GetArgumentCount(CGameInstance*, int32_t, SValue* result) {
  result->val = VMArgumentCount;
  result->flags = 0;
  result->kind = VALUE_REAL;
  return true;
}

template <int32_t... N>
void BindNumbered(std::integer_sequence<int32_t, N...>) {
  static const char* const names[] = {"argument0",  "argument1",  "argument2",  "argument3",
                                      "argument4",  "argument5",  "argument6",  "argument7",
                                      "argument8",  "argument9",  "argument10", "argument11",
                                      "argument12", "argument13", "argument14", "argument15"};
  (Variable_BuiltIn_Bind(names[N], GetNumbered<N>, SetNumbered<N>), ...);
}

}  // namespace

void Variable_BindArgumentBuiltins() {
  Variable_BuiltIn_Bind("argument", GetArgument, SetArgument);
  BindNumbered(std::make_integer_sequence<int32_t, kNamedArguments>{});
  Variable_BuiltIn_Bind("argument_count", GetArgumentCount, nullptr);
}
