// Calls of function objects, the interpreter helpers of the operators, and
// for-in iteration.
#include "objects/js_calls.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/builtin_call.h"
#include "foundation/builtins.h"
#include "foundation/gc_hooks.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/threads.h"
#include "foundation/variable_names.h"
#include "interpreter/code_unit.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "objects/js_conversions.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

// Calls of function objects from native code (conversions, getters and
// setters, library callbacks) nest a whole run of the interpreter each. Those
// that run script code are bounded with every script level
// (VMMaxScriptLevels); this bounds those of native functions too.
int32_t g_nativeCallDepth = 0;

// One level of those calls, while it runs.
struct SNativeCallLevel {
  SNativeCallLevel() { ++g_nativeCallDepth; }
  ~SNativeCallLevel() { --g_nativeCallDepth; }
  SNativeCallLevel(const SNativeCallLevel&) = delete;
  SNativeCallLevel& operator=(const SNativeCallLevel&) = delete;
};

// The throw may run game code (the report of an exception nothing catches
// makes its text, JS_Unwind): a call that goes too deep there is a
// RangeError of its own, which the report says.
void ThrowTooDeep() { JS_ThrowRangeError("Maximum call stack size exceeded"); }

// The room beyond the bounds of those calls and of the native stack that
// the report of an exception nothing catches has while it makes the
// exception's text (CJSReportRoom).
int32_t g_reportCalls = 0;
size_t g_reportBytes = 0;

// Whether another call may start: not while an exception is on its way to
// its handler (the code that would run is being left), nor past the bound
// of script levels (a RangeError then).
bool MayCall() {
  if (JS_ExceptionState.deliveryPending) return false;
  const SVMFrame* frame = VMCurrentFrame;
  if (g_nativeCallDepth < VMMaxScriptLevels / VM_NATIVE_LEVEL_COST + g_reportCalls &&
      VMLevelLimit - (frame ? frame->depth : 0) >= VM_NATIVE_LEVEL_COST &&
      Thread_StackUsed() < VM_MAX_NATIVE_STACK_BYTES + g_reportBytes)
    return true;
  ThrowTooDeep();
  return false;
}

// Runs call() as one level of those calls: on a fresh stack when the
// thread's runs low, else while room for the error report is left (a
// RangeError then); answers as JS_CallFunction does.
template <typename F>
int CallLevel(F&& call) {
  if (!Thread_StackHasRoom(VM_FRESH_STACK_BELOW)) {
    int answer = 2;
    auto body = [&] {
      SNativeCallLevel level;
      answer = call();
    };
    if (Thread_RunOnFreshStack(body)) return answer;
    if (!Thread_StackHasRoom(VM_STACK_RESERVE_BYTES)) {
      ThrowTooDeep();
      return 2;
    }
  }
  SNativeCallLevel level;
  return call();
}

SScriptCallHooks g_callHooks;

int32_t FunctionLength(CObjectBase* function) {
  SValue* length = JS_FindOwnCell(function, JS_NameId(function, "length", true));
  if (!length) return 0;
  uint32_t k = SValue_Kind(*length);
  if (!JS_IsNumberKind(k)) return 0;
  double d = JS_NumberOf(*length);
  if (!(d > 0)) return 0;
  return d > 65536 ? 65536 : int32_t(d);
}

CFunctionObject* AsFunction(const SValue& v) {
  if (SValue_Kind(v) != VALUE_OBJECT && SValue_Kind(v) != VALUE_ACCESSOR) return nullptr;
  if (!v.pObj || v.pObj->m_kind != OBJECT_KIND_FUNCTION) return nullptr;
  return static_cast<CFunctionObject*>(v.pObj);
}

// Runs a script function's code unit with a fresh locals object.
void RunScript(CFunctionObject* function, CObjectBase* self, SValue* result, int32_t argc, SValue* args,
               bool arguments) {
  CCodeUnit* unit = function->m_pScript ? function->m_pScript->codeUnit : nullptr;
  if (!unit) return;
  const int32_t localCount = g_callHooks.localCount ? g_callHooks.localCount() : 0;
  CObjectBase* locals = VM_CreateLocals(Code_Variable_CellCount(localCount));
  if (SValue_Kind(function->m_scope) == VALUE_OBJECT && function->m_scope.pObj)
    locals->m_pScopeLink = function->m_scope.pObj;
  CGCOwnerHold hold(locals);
  CObjectBase* argumentsObject = nullptr;
  if (arguments && (unit->callFlags & CODE_FLAG_ARGUMENTS_OBJECT)) {
    SValue made;
    JS_CreateArgumentsObject(made, function, argc, args, 0);
    argumentsObject = made.pObj;
  }
  SValue scratch;
  JS_SetUndefined(scratch);
  bool profiled = g_callHooks.profileEnter && g_callHooks.profileEnter(unit->index);
  VM_ExecuteCode(unit, self, self, result ? result : &scratch, locals, argc, args, 0, argumentsObject);
  if (profiled) g_callHooks.profileLeave();
  SValue_Clear(scratch);
  if (!(unit->callFlags & (CODE_FLAG_LOCALS_OUTLIVE | CODE_FLAG_ARGUMENTS_OBJECT)) &&
      !(locals->m_flags & OBJECT_FLAG_LOCALS_KEPT))
    CObjectBase::Free(locals);
}

}  // namespace

// ---------------------------------------------------------------- calls

CJSReportRoom::CJSReportRoom()
    : m_levelLimit(VMLevelLimit), m_calls(g_reportCalls), m_bytes(g_reportBytes) {
  const int32_t depth = VMCurrentFrame ? VMCurrentFrame->depth : 0;
  if (VMLevelLimit < depth + JS_REPORT_LEVELS) VMLevelLimit = depth + JS_REPORT_LEVELS;
  const int32_t callsOver = g_nativeCallDepth - VMMaxScriptLevels / VM_NATIVE_LEVEL_COST;
  g_reportCalls = (callsOver > 0 ? callsOver : 0) + JS_REPORT_LEVELS / VM_NATIVE_LEVEL_COST;
  const size_t used = Thread_StackUsed();
  g_reportBytes = (used > VM_MAX_NATIVE_STACK_BYTES ? used - VM_MAX_NATIVE_STACK_BYTES : 0) + JS_REPORT_STACK_BYTES;
}

CJSReportRoom::~CJSReportRoom() {
  VMLevelLimit = m_levelLimit;
  g_reportCalls = m_calls;
  g_reportBytes = m_bytes;
}

void JS_SetScriptCallHooks(const SScriptCallHooks& hooks) {
  g_callHooks = hooks;
  if (!g_callHooks.profileLeave) g_callHooks.profileEnter = nullptr;
}

namespace {
int CallFunctionObject(CObjectBase* self, SValue* result, CFunctionObject* function, int32_t argc, SValue* args);
}  // namespace

int JS_CallFunction(CObjectBase* self, SValue* result, CFunctionObject* function, int32_t argc, SValue* args) {
  if (!function) return JS_ExceptionState.deliveryPending ? 2 : 0;
  // Calls nested through native functions (an array's text made from its
  // elements' texts, a callback calling back, a valueOf converting its own
  // object) are bounded as a runaway recursion is.
  if (!MayCall()) return 2;
  return CallLevel([&] { return CallFunctionObject(self, result, function, argc, args); });
}

namespace {

int CallFunctionObject(CObjectBase* self, SValue* result, CFunctionObject* function, int32_t argc, SValue* args) {
  CObjectBase* thisObject =
      JS_IsObjectValue(function->m_boundThis) ? function->m_boundThis.pObj : self;
  if (argc < 0 || !args) argc = 0;
  if (function->m_pScript) {
    int32_t length = FunctionLength(function);
    std::vector<SValue> padded;
    SValue* callArgs = args;
    int32_t count = argc;
    if (argc < length) {
      padded.resize(size_t(length));
      for (int32_t i = 0; i < length; ++i) {
        if (i < argc) padded[size_t(i)] = args[i];
        else JS_SetUndefined(padded[size_t(i)]);
      }
      callArgs = padded.data();
      count = length;
    }
    CGCOwnerHold hold(function);
    RunScript(function, thisObject, result, count, callArgs, true);
  } else if (function->m_native) {
    SValue scratch;
    JS_SetUndefined(scratch);
    CGCOwnerHold hold(thisObject);
    // A built-in reads its array up to the count it was registered with.
    Code_Function_CallPadded(function->m_native, Code_Function_ArgumentsOf(function->m_native),
                             result ? *result : scratch, reinterpret_cast<CGameInstance*>(thisObject),
                             reinterpret_cast<CGameInstance*>(thisObject), argc, args);
    SValue_Clear(scratch);
  }
  return JS_ExceptionState.deliveryPending ? 2 : 0;
}

}  // namespace

bool JS_IsCallable(const SValue& value) {
  uint32_t k = SValue_Kind(value);
  switch (k) {
    case VALUE_OBJECT: return value.pObj && value.pObj->m_kind == OBJECT_KIND_FUNCTION;
    case VALUE_REAL: case VALUE_STRING: case VALUE_UNDEFINED: case VALUE_INT32: case VALUE_INT64: case VALUE_NULL:
    case VALUE_BOOL: case VALUE_UNSET:
      return false;
    default:
      VM_Error("unhandled type for JS_IsCallable %d", int(k));
      return false;
  }
}

int32_t JS_CallIfCallable(CObjectBase* self, SValue* result, const SValue& function, int32_t argc, SValue* args) {
  if (SValue_Kind(function) != VALUE_OBJECT || !JS_IsCallable(function)) return 1;
  return JS_CallFunction(self, result, static_cast<CFunctionObject*>(function.pObj), argc, args);
}

namespace {

void CallAccessor(CObjectBase* self, SValue* out, const SValue* accessor, int32_t half, const SValue* value);

void CallHalf(CObjectBase* self, SValue* out, const SValue* accessor, int32_t half, const SValue* value) {
  if (!accessor || !JS_IsAccessorValue(*accessor)) return;
  if (!MayCall()) return;  // a getter that reads itself, without end
  CallLevel([&] {
    CallAccessor(self, out, accessor, half, value);
    return 0;
  });
}

void CallAccessor(CObjectBase* self, SValue* out, const SValue* accessor, int32_t half, const SValue* value) {
  SValue* cell = JS_FindOwnCell(accessor->pObj, half);
  CFunctionObject* g = cell ? AsFunction(*cell) : nullptr;
  if (!g) {
    if (half == 0 && out) JS_SetUndefined(*out);
    return;
  }
  SValue argument;
  int32_t argc = 0;
  if (value) {
    argument = *value;
    argc = 1;
  }
  SValue scratch;
  JS_SetUndefined(scratch);
  SValue* target = half == 0 && out ? out : &scratch;
  CGCOwnerHold hold(g);
  if (g->m_pScript) {
    RunScript(g, self, target, argc, argc ? &argument : nullptr, true);
  } else if (g->m_native) {
    g->m_native(*target, reinterpret_cast<CGameInstance*>(self), reinterpret_cast<CGameInstance*>(self), argc,
                argc ? &argument : nullptr);
  } else if (SValue* callback = JS_FindOwnCell(g, JS_NameId(g, "[[Call_Cpp_Builtin]]", true));
             callback && SValue_Kind(*callback) == VALUE_PTR && callback->ptr) {
    auto* instance = reinterpret_cast<CGameInstance*>(self);
    if (half == 0) reinterpret_cast<bool (*)(CGameInstance*, int32_t, SValue*)>(callback->ptr)(instance, 0, target);
    else reinterpret_cast<bool (*)(CGameInstance*, int32_t, SValue*)>(callback->ptr)(instance, 0, &argument);
  }
  SValue_Clear(scratch);
}

}  // namespace

void JS_CallGetter(CObjectBase* self, SValue* result, const SValue* accessor) { CallHalf(self, result, accessor, 0, nullptr); }

void JS_CallSetter(CObjectBase* self, const SValue* value, const SValue* accessorCell) {
  CallHalf(self, nullptr, accessorCell, 1, value);
}

int JS_FunctionHasInstance(CFunctionObject* function, const SValue& value) {
  if (!JS_IsObjectValue(value)) return 0;
  SValue* p = JS_FindOwnCell(function, 0);
  if (!p || !JS_IsObjectValue(*p)) return 2;
  for (CObjectBase* o = value.pObj->m_pPrototype; o; o = o->m_pPrototype)
    if (o == p->pObj) return 1;
  return 0;
}

void JS_ConstructScriptFunction(SValue& result, CGameInstance* self, CGameInstance*, int argc, SValue* args) {
  auto* function = reinterpret_cast<CObjectBase*>(self);
  CObjectBase* object = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_SetObject(result, object);
  if (!function || function->m_kind != OBJECT_KIND_FUNCTION) return;
  SValue* p = JS_FindOwnCell(function, 0);
  object->m_pPrototype = p && JS_IsObjectValue(*p) ? p->pObj : nullptr;
  auto* f = static_cast<CFunctionObject*>(function);
  if (f->m_pScript) {
    CGCOwnerHold hold(object);
    SValue discarded;
    JS_SetUndefined(discarded);
    JS_CallFunction(object, &discarded, f, argc, args);
    SValue_Clear(discarded);
  }
}

void JS_CreateArgumentsObject(SValue& out, CFunctionObject* function, int32_t argc, const SValue* args, int32_t flags) {
  CObjectBase* arguments = JS_NewPlainObject("Arguments", JS_Runtime.objectPrototype, 2);
  static const SObjectOperations argumentsOperations = {JS_ArgumentsGetOwn, JS_DefaultDelete, JS_DefaultPut};
  arguments->m_pOperations = &argumentsOperations;
  JS_SetObject(out, arguments);
  CGCOwnerHold hold(arguments);
  int32_t room = function ? FunctionLength(function) : 0;
  if (room < argc) room = argc;
  CObjectBase* store = CObjectBase::Alloc(uint32_t(room), VALUE_UNDEFINED, true);
  for (int32_t i = 0; i < room; ++i) {
    JS_SetUndefined(store->m_slots[i]);
    if (i < argc) SValue_Copy(store->m_slots[i], args[i]);
    store->m_slots[i].flags = 7;
  }
  SValue v;
  JS_SetObject(v, store);
  JS_StoreById(arguments, 1, v, 0);
  JS_AddRealProperty(arguments, "length", argc, 6);
  if (!(flags & 1) && function) {
    JS_SetObject(v, function, 6);
    JS_DefineOwnProperty(arguments, "callee", v, false);
  }
}

// ---------------------------------------------------------------- helpers

void F_JS_Typeof(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  const char* name = "undefined";
  if (argc > 0) {
    switch (SValue_Kind(args[0])) {
      case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: name = "number"; break;
      case VALUE_STRING: name = "string"; break;
      case VALUE_UNDEFINED: case VALUE_UNSET: name = "undefined"; break;
      case VALUE_OBJECT:
        name = args[0].pObj && args[0].pObj->m_kind == OBJECT_KIND_FUNCTION ? "function" : "object";
        break;
      case VALUE_NULL: name = "object"; break;
      case VALUE_BOOL: name = "boolean"; break;
      default: name = "[[unknown]]"; break;
    }
  }
  SValue_Clear(result);
  SValue_InitString(result, name);
}

void F_JS_New(SValue& result, CGameInstance*, CGameInstance* other, int argc, SValue* args) {
  if (argc >= 1 && SValue_Kind(args[0]) == VALUE_OBJECT && args[0].pObj) {
    CObjectBase* object = args[0].pObj;
    if (object->m_kind != OBJECT_KIND_FUNCTION) {
      JS_ThrowTypeError("Trying to construct something that isn't a function");
      return;
    }
    auto* function = static_cast<CFunctionObject*>(object);
    if (!function->m_constructHook) {
      JS_ThrowTypeError("Trying to construct something that does not have a constructor");
      return;
    }
    CGCOwnerHold hold(function);
    SValue made;
    JS_SetUndefined(made);
    function->m_constructHook(made, reinterpret_cast<CGameInstance*>(function), other, argc - 1, args + 1);
    SValue_Clear(result);
    result = made;
    return;
  }
  if (argc >= 1 && SValue_Kind(args[0]) != VALUE_UNSET) JS_ThrowTypeError("Trying to construct something which isn't an object");
  else JS_ThrowReferenceError("Trying to find a constructor which does not exist");
}

void F_JS_Delete(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  SValue_Clear(result);
}

void F_JS_Instanceof(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc < 2 || SValue_Kind(args[1]) == VALUE_UNSET) {
    JS_ThrowReferenceError("lhs of instanceof does not exist");
    return;
  }
  if (SValue_Kind(args[0]) == VALUE_UNSET) {
    JS_ThrowReferenceError("rhs of instanceof does not exist");
    return;
  }
  SValue_Clear(result);
  JS_SetBool(result, false);
  if (SValue_Kind(args[0]) != VALUE_OBJECT) {
    JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    return;
  }
  CObjectBase* object = args[0].pObj;
  if (!object) return;
  if (object->m_kind != OBJECT_KIND_FUNCTION) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    return;
  }
  auto* function = static_cast<CFunctionObject*>(object);
  if (!function->m_pExtra) {
    JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    return;
  }
  int r = JS_FunctionHasInstance(function, args[1]);
  if (r == 2) {
    JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    return;
  }
  JS_SetBool(result, r == 1);
}

void F_JS_ScriptRef(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc < 1) return;
  // The compiler gives the script's function number (the base plus its
  // index); a number that is no index (NaN, an infinity) names no script.
  int64_t n = JS_IndexOf(args[0]) - FUNCTION_SCRIPT_BASE;
  CScript* script = n >= 0 && n <= INT32_MAX ? Script_Data(int32_t(n)) : nullptr;
  if (!script) return;
  CFunctionObject* function = JS_NewFunctionObject(nullptr, 0);
  CGCOwnerHold hold(function);
  SVMFrame* frame = VMCurrentFrame;
  if (frame && frame->locals) {
    JS_SetObject(function->m_scope, frame->locals);
    // The function keeps the level's locals, whoever made them: the level's
    // return leaves them, and so does a call from native code that gave them.
    frame->localsShared = 1;
    frame->locals->m_flags |= OBJECT_FLAG_LOCALS_KEPT;
  } else {
    JS_SetNull(function->m_scope);
    function->m_scope.kind = VALUE_OBJECT;
  }
  function->m_pScript = script;
  CCodeUnit* unit = script->codeUnit;
  JS_AddRealProperty(function, "length", unit ? unit->argumentCount : 0, 0);
  function->m_constructHook = JS_ConstructScriptFunction;
  CObjectBase* prototype = JS_NewPlainObject("FunctionPrototype", JS_Runtime.objectPrototype);
  JS_AddObjectProperty(prototype, "constructor", function, 6);
  SValue p;
  JS_SetObject(p, prototype);
  JS_StoreById(function, 0, p, 6);
  SValue_Clear(result);
  JS_SetObject(result, function);
}

void F_JS_NewObject(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  CObjectBase* object = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  CGCOwnerHold hold(object);
  for (int32_t i = 0; i + 1 < argc; i += 2) {
    if (SValue_Kind(args[i]) != VALUE_STRING) continue;
    JS_StoreByName(object, JS_TextOf(args[i]), args[i + 1], 7);
  }
  SValue_Clear(result);
  JS_SetObject(result, object);
}

void F_JS_NewProperty(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  CObjectBase* accessor = CObjectBase::Alloc(2, VALUE_UNSET, false);
  accessor->m_kind = OBJECT_KIND_ACCESSOR;
  for (int32_t half = 0; half < 2; ++half) {
    int32_t from = half == 0 ? 1 : 0;  // argument 1 the getter, 0 the setter
    SValue* cell = JS_OwnCell(accessor, half);
    if (from < argc && JS_IsObjectValue(args[from])) {
      cell->pObj = args[from].pObj;
      cell->flags = 0;
      cell->kind = VALUE_ACCESSOR;
    }
  }
  SValue_Clear(result);
  JS_SetObject(result, accessor);
}

void F_JS_NewArray(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue array;
  // A store of at least 8 slots; literal elements are enumerable, configurable and writable.
  JS_CreateArray(array, uint32_t(argc > 8 ? argc : 8));
  CGCOwnerHold hold(array.pObj);
  CObjectBase* store = JS_ArrayStore(array.pObj);
  for (int32_t i = 0; i < argc; ++i) {
    ArrayStore_SetElement(store, uint32_t(i), args[i]);
    store->m_slots[i].flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
  }
  SValue_Clear(result);
  result = array;
}

// ---------------------------------------------------------------- for-in

void JS_ForInIterator_Init(SForInIterator& iterator, CObjectBase* object, uint32_t mask) {
  JS_StringListIndexes(object);
  iterator = SForInIterator{};
  iterator.object = object;
  iterator.mask = mask;
  iterator.state = object && (object->m_pPropertyMap || object->m_slotCount >= 2) ? 0 : 2;
}

namespace {

// The code of a name a step gives: a map entry's variable id (never
// negative), -(i + 1) for element i, kEmptyName for the empty name.
constexpr int32_t kEmptyName = INT32_MIN;

// JS_ForInIterator_Step, answering the code of the name given in code.
bool StepWithCode(SForInIterator& it, SValue& name, SValue& value, int32_t& code);

}  // namespace

bool JS_ForInIterator_Step(SForInIterator& it, SValue& name, SValue& value) {
  int32_t code = 0;
  return StepWithCode(it, name, value, code);
}

namespace {

bool StepWithCode(SForInIterator& it, SValue& name, SValue& value, int32_t& code) {
  JS_SetUnset(name);
  JS_SetUnset(value);
  CObjectBase* o = it.object;
  if (it.state == 0) {
    // The (position+1)-th occupied entry in storage order. The entry after
    // the last one taken is where the next is looked for while the map is
    // unchanged, so a whole loop visits the entry array once.
    CPropertyMap* map = o->m_pPropertyMap;
    bool produced = false;
    int32_t used = 0;
    if (map) {
      used = map->m_numUsed;
      if (it.cursorMap != map || it.cursorEntries != map->m_elements || it.cursorUsed != used) {
        int32_t index = 0;
        for (int32_t seen = 0; index < map->m_curSize; ++index) {
          if (map->m_elements[index].hash == 0) continue;
          if (seen++ == it.position) break;
        }
        it.cursorIndex = index;
      }
      int32_t index = it.cursorIndex;
      while (index < map->m_curSize && map->m_elements[index].hash == 0) ++index;
      if (index < map->m_curSize) {
        const CPropertyMap::Element& e = map->m_elements[index];
        if (const char* text = JS_NameOfId(e.k)) SValue_InitString(name, text);
        value = *e.v;
        code = e.k;
        produced = true;
        ++index;
      }
      it.cursorMap = map;
      it.cursorEntries = map->m_elements;
      it.cursorUsed = used;
      it.cursorIndex = index;
    }
    ++it.position;
    if (!produced || it.position >= used) {
      it.state = o->m_slotCount >= 2 ? 1 : 2;
      it.position = 0;
    }
    return produced;
  }
  if (it.state == 1) {
    CObjectBase* store = JS_ArrayStore(o);
    if (!store || !store->m_slots || store->m_slotCount == 0) {
      SValue_InitString(name, "");
      code = kEmptyName;
      it.state = 2;
      return true;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", it.position);
    SValue_InitString(name, text);
    value = store->m_slots[it.position];
    code = -(it.position + 1);
    if (uint32_t(++it.position) >= store->m_slotCount) it.state = 2;
    return true;
  }
  return false;
}

}  // namespace

namespace {

bool SameValue(const SValue& a, const SValue& b) {
  return SValue_Kind(a) == SValue_Kind(b) && a.v64 == b.v64;
}

}  // namespace

// The levels of a prototype walk already listed, nearer to the loop's object
// than the one being listed, that may hide one of its names: by variable id
// the levels whose property map held that name when they were listed, and
// the levels that answer names their map does not hold (other get-own
// operations, slot arrays), asked for every name. Each level is asked by its
// own get-own operation when a name comes, so what it deleted or changed
// since counts; a name it gained after being listed may hide or not, as a
// property added during the loop may be listed or not.
struct SForInShadows {
  using Levels = std::vector<std::pair<int32_t, CObjectBase*>>;  // (level, object), nearest first
  std::unordered_map<int32_t, Levels> byName;
  Levels asked;
  int32_t count = 0;
};

namespace {

void RecordLevel(SForInShadows& shadows, CObjectBase* object) {
  const int32_t level = shadows.count++;
  if (!object) return;
  if (JS_GetOwnOperation(object) != JS_DefaultGetOwn || object->m_slots) {
    shadows.asked.emplace_back(level, object);
    return;
  }
  if (CPropertyMap* map = object->m_pPropertyMap)
    map->ForEach([&](const CPropertyMap::Element& e) { shadows.byName[e.k].emplace_back(level, object); });
}

// The value of the name as a lookup from the loop's object finds it before
// the level being listed, or unset: the nearest of the recorded levels that
// has it now.
void NearerValue(const SForInShadows& shadows, CObjectBase* object, const char* text, SValue& out) {
  JS_SetUnset(out);
  static const SForInShadows::Levels kNone;
  auto found = shadows.byName.find(JS_NameId(object, text, false));
  const SForInShadows::Levels& named = found != shadows.byName.end() ? found->second : kNone;
  size_t i = 0, j = 0;
  while (i < named.size() || j < shadows.asked.size()) {
    bool fromNamed = j >= shadows.asked.size() || (i < named.size() && named[i].first < shadows.asked[j].first);
    CObjectBase* level = fromNamed ? named[i++].second : shadows.asked[j++].second;
    TGetOwnHook hook = JS_GetOwnOperation(level);
    if (!hook) continue;
    hook(level, &out, text);
    if (SValue_Kind(out) != VALUE_UNSET) return;
  }
}

}  // namespace

// The names a loop gave. A walk of a map that does not change, which gives
// each entry once, keeps only their codes (StepWithCode; the first ones in
// the iterator itself, the others in codes); the texts are
// made, and each name asked for, once the walk meets a change (a map that
// gained names, so that entries moved) or a prototype gives a name a nearer
// level may have given.
struct SForInGiven {
  // (In blocks of 512 bytes: no block large enough to make the allocator
  // gather its small free blocks, as a growing array's would.)
  std::deque<int32_t> codes;
  std::unordered_set<std::string> names;
  bool named = false;
};

// The names of a level's map still to give (variable ids, in storage
// order), taken when the map was seen changed during the walk; each is
// given by what the map holds for it when its turn comes. Names the map
// gains later are not given (a property added during the loop may be
// listed or not).
struct SForInRest {
  std::vector<int32_t> ids;
  size_t next = 0;
};

namespace {

constexpr uint32_t kCodesInIterator = sizeof(SForInIterator::givenCodes) / sizeof(int32_t);

// Whether the names given are kept as texts (and asked for each name).
bool IsNamed(const SForInIterator& first) { return first.given && first.given->named; }

void RecordCode(SForInIterator& first, int32_t code) {
  if (first.givenCount < kCodesInIterator) {
    first.givenCodes[first.givenCount] = code;
  } else {
    if (!first.given) first.given = new SForInGiven;
    first.given->codes.push_back(code);
  }
  ++first.givenCount;
}

// The names given so far as texts, from now on asked for each name.
SForInGiven& Named(SForInIterator& first) {
  if (!first.given) first.given = new SForInGiven;
  SForInGiven& given = *first.given;
  if (given.named) return given;
  given.named = true;
  given.names.reserve(first.givenCount);
  auto add = [&](int32_t code) {
    if (code >= 0) {
      if (const char* text = JS_NameOfId(code)) given.names.emplace(text);
    } else if (code == kEmptyName) {
      given.names.emplace();
    } else {
      given.names.emplace(std::to_string(-(code + 1)));
    }
  };
  for (uint32_t i = 0; i < first.givenCount && i < kCodesInIterator; ++i) add(first.givenCodes[i]);
  for (int32_t code : given.codes) add(code);
  given.codes = {};
  return given;
}

// A step of the loop's walk of a level (first: the loop's iterator). While
// the level's map is as the last step left it, the raw step (the entries
// in storage order, each once); once it gained names, the rest of it as
// it stood then (SForInRest), less the names given: each name a constant
// cost, however many the loop's body adds.
bool LoopStep(SForInIterator& first, SForInIterator& level, SValue& name, SValue& value, int32_t& code) {
  if (level.state != 0) return StepWithCode(level, name, value, code);
  CPropertyMap* map = level.object->m_pPropertyMap;
  // (Property maps never lose an entry, a delete unsets its cell: the
  // count of used entries with the entry array is the map's change count.)
  if (!level.rest && map && level.cursorMap &&
      (level.cursorMap != map || level.cursorEntries != map->m_elements || level.cursorUsed != map->m_numUsed)) {
    const SForInGiven& given = Named(first);
    level.rest = new SForInRest;
    level.rest->ids.reserve(size_t(map->m_numUsed));
    map->ForEach([&](const CPropertyMap::Element& e) {
      const char* text = JS_NameOfId(e.k);
      if (text && !given.names.count(text)) level.rest->ids.push_back(e.k);
    });
  }
  if (!level.rest) return StepWithCode(level, name, value, code);
  JS_SetUnset(name);
  JS_SetUnset(value);
  SForInRest& rest = *level.rest;
  bool produced = false;
  if (rest.next < rest.ids.size()) {
    code = rest.ids[rest.next++];
    if (const char* text = JS_NameOfId(code)) SValue_InitString(name, text);
    if (SValue** cell = map ? map->Find(code) : nullptr) value = **cell;
    produced = true;
  }
  if (rest.next >= rest.ids.size()) {
    delete level.rest;
    level.rest = nullptr;
    level.state = level.object->m_slotCount >= 2 ? 1 : 2;
    level.position = 0;
  }
  return produced;
}

// The next name of one object's own phases (no prototype), under the
// iterator's mask and shadowing rules; false when its phases are over.
bool NextOwnName(SForInIterator& first, SForInIterator& it, const SForInShadows* shadows, SValue& name, int32_t& code) {
  while (it.state != 2) {
    SValue n, v;
    LoopStep(first, it, n, v, code);
    bool keep = SValue_Kind(n) == VALUE_STRING;
    const char* text = keep ? JS_TextOf(n) : "";
    if (keep && !it.showInternal && std::strlen(text) > 2 && text[0] == '[' && text[1] == '[') keep = false;
    if (keep && SValue_Kind(v) == VALUE_UNSET) keep = false;
    if (keep && (v.flags & it.mask) != it.mask) keep = false;
    if (keep && it.shadowing) {
      // Listed when the lookup from the loop's object finds this level's
      // value: neither hidden by a nearer level nor deleted.
      SValue a, b;
      JS_GetOwnByPrototypeOps(it.object, &b, text);
      if (shadows) {
        NearerValue(*shadows, it.object, text, a);
        if (SValue_Kind(a) == VALUE_UNSET) a = b;  // no nearer level has it
      } else {
        JS_GetOwnByPrototypeOps(it.shadowing, &a, text);
      }
      keep = SValue_Kind(a) != VALUE_UNSET && SameValue(a, b);
    }
    if (keep) {
      name = n;
      return true;
    }
    SValue_Clear(n);
  }
  return false;
}

}  // namespace

// The walk of the prototype chain keeps one level besides the iterator
// itself: its sub-iterator, the prototype being enumerated, which gives way
// to the next prototype's when it ends; what the levels passed hold is kept
// by name (SForInShadows). So a chain of any length takes no native stack,
// and each name is looked up once, not along the chain.
bool JS_ForInIterator_Next(SForInIterator& it, SValue& name) {
  SForInIterator* level = it.sub ? it.sub : &it;
  for (;;) {
    int32_t code = 0;
    if (NextOwnName(it, *level, it.shadows, name, code)) {
      if (level == &it && !IsNamed(it)) {
        RecordCode(it, code);
        return true;
      }
      if (Named(it).names.emplace(JS_TextOf(name)).second) return true;
      SValue_Clear(name);
      continue;
    }
    CObjectBase* prototype = level->walkPrototypes && level->object ? level->object->m_pPrototype : nullptr;
    if (!prototype) break;
    if (!it.shadows) it.shadows = new SForInShadows;
    RecordLevel(*it.shadows, level->object);
    auto* next = new SForInIterator;
    JS_ForInIterator_Init(*next, prototype, level->mask);
    next->walkPrototypes = true;
    next->showInternal = level->showInternal;
    next->shadowing = level->shadowing ? level->shadowing : level->object;
    JS_ForInIterator_Free(it.sub);
    it.sub = next;
    level = next;
  }
  // The chain is over: its level goes, and later calls answer false at once.
  if (it.sub) {
    JS_ForInIterator_Free(it.sub);
    it.sub = nullptr;
    it.walkPrototypes = false;
  }
  delete it.shadows;
  it.shadows = nullptr;
  delete it.given;
  it.given = nullptr;
  delete it.rest;
  it.rest = nullptr;
  return false;
}

void JS_ForInIterator_Free(SForInIterator* iterator) {
  while (iterator) {
    SForInIterator* sub = iterator->sub;
    delete iterator->shadows;
    delete iterator->given;
    delete iterator->rest;
    delete iterator;
    iterator = sub;
  }
}

namespace {

// An iterator value holds its record's address with the record's
// generation in the top 16 bits. A walk that ends (deleted, its value
// dropped from the stack, or the level that began it gone: SForInIterator's
// hold) gives its record back to a pool for the next
// loop and moves the generation on: a copy of the value still somewhere
// (hand-written code may keep one) then names no walk, and memory taken
// by loops whose iterator was dropped is the most that were live at once.
constexpr int kGenerationShift = 48;
constexpr uint64_t kAddressMask = (uint64_t(1) << kGenerationShift) - 1;
// The pool, linked through sub.
SForInIterator* g_spareIterators = nullptr;

void SetIterator(SValue& value, SForInIterator* iterator) {
  value.v64 = reinterpret_cast<uint64_t>(iterator) | uint64_t(iterator->generation) << kGenerationShift;
  value.flags = 0;
  value.kind = VALUE_ITERATOR;
}

// The walk an iterator value names, or null (not an iterator, or one whose walk ended).
SForInIterator* IteratorOf(const SValue& value) {
  if (SValue_Kind(value) != VALUE_ITERATOR || !value.v64) return nullptr;
  auto* iterator = reinterpret_cast<SForInIterator*>(value.v64 & kAddressMask);
  return iterator->generation == uint16_t(value.v64 >> kGenerationShift) ? iterator : nullptr;
}

void EndWalk(SForInIterator* iterator) {
  VM_LetGoOfHold(&iterator->hold);
  JS_ForInIterator_Free(iterator->sub);
  delete iterator->shadows;
  delete iterator->given;
  delete iterator->rest;
  const uint16_t generation = uint16_t(iterator->generation + 1);
  *iterator = SForInIterator{};
  iterator->generation = generation;
  iterator->sub = g_spareIterators;
  g_spareIterators = iterator;
}

// The level that began the walk gave up its iterator's place.
void EndHeldWalk(SVMLevelHold* hold) {
  EndWalk(reinterpret_cast<SForInIterator*>(reinterpret_cast<char*>(hold) - offsetof(SForInIterator, hold)));
}

}  // namespace

void F_JS_ForInIterator(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue_Clear(result);
  uint32_t k = argc > 0 ? SValue_Kind(args[0]) : VALUE_UNSET;
  if (k == VALUE_UNDEFINED || k == VALUE_NULL || k == VALUE_UNSET) return;
  SValue object;
  JS_SetUnset(object);
  if (F_JS_ToObject(object, args[0]) != 0) {
    JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    return;
  }
  SForInIterator* iterator = g_spareIterators;
  if (iterator) g_spareIterators = iterator->sub;
  else iterator = new SForInIterator;
  const uint16_t generation = iterator->generation;
  JS_ForInIterator_Init(*iterator, object.pObj, 1);
  iterator->generation = generation;
  iterator->walkPrototypes = true;
  VM_HoldInRunningLevel(&iterator->hold, EndHeldWalk);
  SetIterator(result, iterator);
  iterator->hold.payload = result.v64;
  iterator->hold.kind = VALUE_ITERATOR;
}

void F_JS_ForInIteratorGetNext(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue_Clear(result);
  if (argc < 1 || SValue_Kind(args[0]) != VALUE_ITERATOR || !args[0].ptr) {
    VM_Error("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
    return;
  }
  SValue name;
  SForInIterator* iterator = IteratorOf(args[0]);
  if (iterator && JS_ForInIterator_Next(*iterator, name)) result = name;
}

void F_JS_ForInIteratorDelete(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc < 1 || SValue_Kind(args[0]) == VALUE_UNDEFINED) return;
  if (SValue_Kind(args[0]) != VALUE_ITERATOR || !args[0].ptr) {
    VM_Error("For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point");
    return;
  }
  if (SForInIterator* iterator = IteratorOf(args[0])) EndWalk(iterator);
  args[0].ptr = nullptr;
}

void JS_ForInIteratorDrop(const SValue& value) {
  if (SForInIterator* iterator = IteratorOf(value)) EndWalk(iterator);
}

// ---------------------------------------------------------------- text builder

void TextBuilder_Append(STextBuilder& builder, const char* text) {
  if (!text) return;
  size_t length = std::strlen(text);
  if (length >= builder.capacity - builder.length - 1 || builder.capacity == 0) {
    size_t capacity = builder.capacity ? builder.capacity * 3 / 2 : (length + 1) * 3 / 2;
    if (capacity < builder.length + length + 1) capacity = (builder.length + length + 1) * 3 / 2;
    auto* grown = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    if (builder.text) {
      std::memcpy(grown, builder.text, builder.length + 1);
      MemoryManager::Free(builder.text);
    }
    builder.text = grown;
    builder.capacity = capacity;
  }
  std::memcpy(builder.text + builder.length, text, length + 1);
  builder.length += length;
}

void TextBuilder_AppendValue(STextBuilder& builder, const SValue& value) {
  int64_t capacity = 256;
  char* buffer = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
  char* cursor = buffer;
  SValue_AppendText(cursor, buffer, capacity, value);
  *cursor = '\0';
  TextBuilder_Append(builder, buffer);
  MemoryManager::Free(buffer);
}

void TextBuilder_Free(STextBuilder& builder) {
  MemoryManager::Free(builder.text);
  builder = STextBuilder{};
}
