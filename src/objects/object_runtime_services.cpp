/*
 * Builds the global environment that scripts see: constructors with their prototypes, the Math and
 * JSON objects, and a namespace object holding the engine's built-in functions, constants and
 * variables. JS_InitGlobalObjects runs the Init functions in a fixed order, because they hand
 * prototypes to each other through JS_Runtime and attach their results to GlobalObject.
 * JS_CreateResourceObject relies on the Object prototype made there and adds a table from resource
 * names to indices. JS_RegisterVMHelpers is separate from both: it registers natives as built-in
 * functions and tells the exception checks the ids of two of them.
 */
#include "objects/object_runtime_services.h"

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/constants.h"
#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/resource_names.h"
#include "foundation/run_globals.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_stack_check.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_date.h"
#include "objects/js_json.h"
#include "objects/js_library.h"
#include "objects/js_properties.h"
#include "objects/js_regexp.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

// Lets natives with the shared handler signature ignore parameters without warnings. Listing a
// parameter that is used after all does no harm.
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

// Stands behind the Function prototype, which can be called, and behind both calling and
// constructing Function.
VANTOR_BUILTIN(DoNothing) {
  UNUSED_ARGS;
  SValue_Clear(result);
}

// A native handler has no parameter that could tell it which error to make, so the type is a
// template argument and each type gets its own function. InitErrors lists these in type order.
template <int32_t Type>
VANTOR_BUILTIN(ErrorNative) {
  UNUSED_ARGS;
  SValue error;
  JS_SetUndefined(error);
  JS_ErrorConstructorCommon(Type, error, argc, args);
  // The old result is released only once the new error is complete, and the error is then handed
  // over without a copy.
  SValue_Clear(result);
  result = error;
}

VANTOR_BUILTIN(HarnessPrint) {
  UNUSED_ARGS;
  if (argc < 1) return;
  SValue text;
  JS_SetUnset(text);
  // When the conversion fails nothing is printed.
  if (JS_ToString(text, args[0]) != 0) return;
  // The text goes through "%s", so percent signs in it are not taken as formatting.
  DebugConsole->Output("%s\n", JS_TextOf(text));
  SValue_Clear(text);
}

VANTOR_BUILTIN(HarnessFail) {
  UNUSED_ARGS;
  SValue text;
  JS_SetUnset(text);
  if (argc > 0) JS_ToString(text, args[0]);
  // A missing argument or a failed conversion still raises the error, with an empty message.
  VM_Error("%s", SValue_Kind(text) == VALUE_STRING ? JS_TextOf(text) : "");
  SValue_Clear(text);
}

VANTOR_BUILTIN(HelperThis) {
  UNUSED_ARGS;
  // What result held is released before it is overwritten; the helpers below do the same.
  SValue_Clear(result);
  JS_SetObject(result, JS_SelfObject(self));
}

VANTOR_BUILTIN(HelperOther) {
  UNUSED_ARGS;
  SValue_Clear(result);
  JS_SetObject(result, JS_SelfObject(other));
}

VANTOR_BUILTIN(HelperNull) {
  UNUSED_ARGS;
  SValue_Clear(result);
  JS_SetNull(result);
}

VANTOR_BUILTIN(HelperGlobalScope) {
  UNUSED_ARGS;
  SValue_Clear(result);
  JS_SetObject(result, GlobalObject);
}

// A constructor: a native function with a construct operation and a
// prototype property (id 0), and "constructor" on the prototype.
CFunctionObject* MakeConstructor(const char* name, TBuiltinHandler call, TBuiltinHandler construct, double length,
                                 CObjectBase* prototype, uint32_t prototypeFlags, uint32_t constructorFlags) {
  CFunctionObject* constructor = JS_NewFunctionObject(call, length);
  // A plain call and a construction take separate handlers. String, for example, converts to a
  // text when called and makes an object when constructed.
  constructor->m_constructHook = construct;
  // Links the two both ways: the prototype goes into slot 0 of the constructor, and the
  // constructor goes onto the prototype under its name. The flags for each direction are passed
  // separately because they differ between types.
  if (prototype) {
    SValue p;
    JS_SetObject(p, prototype);
    JS_StoreById(constructor, 0, p, prototypeFlags);
    JS_AddObjectProperty(prototype, "constructor", constructor, constructorFlags);
  }
  // Without a name the constructor is still made and returned, but it is not put on the global
  // object.
  if (GlobalObject && name) JS_AddObjectProperty(GlobalObject, name, constructor, 0);
  return constructor;
}

// Gives every name in the list the same handler. With the default, the members exist with their
// proper length, but calling one throws a ReferenceError.
void Methods(CObjectBase* owner, std::initializer_list<std::pair<const char*, double>> list, uint32_t flags,
             TBuiltinHandler native = JS_Unimplemented) {
  for (const auto& [name, length] : list) JS_NewNativeFunction(owner, name, native, length, flags);
}

// Runs first because InitObject reads functionPrototype. No Object prototype exists at this point,
// so this one starts without a prototype and InitObject links it later.
void InitFunction() {
  auto* prototype = JS_NewFunctionObject(DoNothing, 0);
  prototype->m_pClassName = "[[Function]]";
  prototype->m_pPrototype = nullptr;
  prototype->m_pExtra = nullptr;  // the Function prototype has no has-instance operation
  JS_Runtime.functionPrototype = prototype;
  JS_NewNativeFunction(prototype, "toString", JS_FunctionToString, 0, 6);
  JS_NewNativeFunction(prototype, "apply", JS_FunctionApply, 1, 6);
  JS_NewNativeFunction(prototype, "call", JS_FunctionCall, 1, 6);
  JS_NewNativeFunction(prototype, "bind", JS_FunctionBind, 1, 6);
  MakeConstructor("Function", DoNothing, DoNothing, 0, prototype, 6, 0);
}

void BuildNamespace() {
  // Made without a prototype, as InitObject has not run when this is called.
  CObjectBase* ns = JS_NewPlainObject("Object", nullptr);
  JS_Runtime.namespaceObject = ns;
  for (int32_t i = 0; i < Code_Function_Count; ++i) {
    const SBuiltinEntry& e = *Code_Function_Table[i];
    JS_NewNativeFunction(ns, e.name, e.handler, e.argumentCount, 1);
  }
  for (int32_t i = 0, n = Code_Constant_Count(); i < n; ++i) {
    const char* name = Code_Constant_Name(i);
    const SValue* value = Code_Constant_Value(i);
    // The constant named "global" is left out; InitGlobalFunctions puts the global object itself
    // under that name.
    if (!name || !value || std::strcmp(name, "global") == 0) continue;
    JS_StoreByName(ns, name, *value, 1);
  }
  for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) {
    const SBuiltinVariable& v = Variable_BuiltIn_Table[i];
    // Only variables listed in kGlobalBuiltins become properties here.
    if (!v.name || !JS_IsGlobalBuiltinVariable(v.name)) continue;
    // Stored as an accessor, not as a value, because variables such as mouse_x change: a read has
    // to run the getter each time.
    JS_AddObjectProperty(ns, v.name, JS_CreateNativeAccessor(v.getter, v.setter), 1);
  }
}

void InitGlobalFunctions() {
  CObjectBase* g = GlobalObject;
  JS_AddValueProperty(g, "undefined", SValue{{0}, 0, VALUE_UNDEFINED}, 0);
  JS_AddRealProperty(g, "NaN", JS_NaN(), 0);
  JS_AddRealProperty(g, "Infinity", JS_Infinity(), 0);
  JS_NewNativeFunction(g, "isNaN", JS_IsNaN, 0, 6);
  JS_NewNativeFunction(g, "isFinite", JS_IsFinite, 0, 6);
  JS_NewNativeFunction(g, "parseInt", JS_ParseInt, 0, 6);
  JS_NewNativeFunction(g, "parseFloat", JS_ParseFloat, 0, 6);
  // These four are present but throw when called.
  Methods(g, {{"decodeURI", 0}, {"decodeURIComponent", 0}, {"encodeURI", 0}, {"encodeURIComponent", 0}}, 6);
  // The global object is not made by JS_NewPlainObject here, so its class name, extensible flag
  // and operations are set by hand.
  g->m_pClassName = "Object";
  g->m_flags |= OBJECT_FLAG_EXTENSIBLE;
  JS_SetDefaultOperations(g);
  g->m_pPrototype = JS_Runtime.objectPrototype;  // not made yet: none
  BuildNamespace();
  JS_AddObjectProperty(g, "vn", JS_Runtime.namespaceObject, 1);
  JS_AddObjectProperty(g, "global", g, 1);
  // The scope chain leads from the global object to the namespace object and ends there.
  // BuildNamespace must therefore have run before this line.
  g->m_pScopeLink = JS_Runtime.namespaceObject;
  JS_Runtime.namespaceObject->m_pScopeLink = nullptr;
}

void InitObject() {
  // Has no prototype itself, which is where prototype chains end.
  CObjectBase* prototype = JS_NewPlainObject("[[Object]]", nullptr);
  JS_Runtime.objectPrototype = prototype;
  JS_NewNativeFunction(prototype, "toString", JS_ObjectProto_toString, 0, 6);
  JS_NewNativeFunction(prototype, "toLocaleString", JS_ObjectProto_toLocaleString, 0, 6);
  JS_NewNativeFunction(prototype, "valueOf", JS_ObjectProto_valueOf, 0, 6);
  JS_NewNativeFunction(prototype, "hasOwnProperty", JS_ObjectProto_hasOwnProperty, 1, 6);
  JS_NewNativeFunction(prototype, "isPrototypeOf", JS_ObjectProto_isPrototypeOf, 1, 6);
  JS_NewNativeFunction(prototype, "propertyIsEnumerable", JS_ObjectProto_propertyIsEnumerable, 1, 6);
  CFunctionObject* constructor = MakeConstructor("Object", JS_ObjectCall, JS_ObjectConstruct, 1, prototype, 6, 6);
  const std::pair<const char*, TBuiltinHandler> statics[] = {
      {"getPrototypeOf", JS_Object_getPrototypeOf}, {"getOwnPropertyDescriptor", JS_Object_getOwnPropertyDescriptor},
      {"getOwnPropertyNames", JS_Object_getOwnPropertyNames}, {"create", JS_Object_create},
      {"defineProperty", JS_Object_defineProperty}, {"defineProperties", JS_Object_defineProperties},
      {"seal", JS_Object_seal}, {"freeze", JS_Object_freeze}, {"preventExtensions", JS_Object_preventExtensions},
      {"isSealed", JS_Object_isSealed}, {"isFrozen", JS_Object_isFrozen}, {"isExtensible", JS_Object_isExtensible},
      {"keys", JS_Object_keys}};
  for (const auto& [name, native] : statics) JS_NewNativeFunction(constructor, name, native, 1, 6);
  // Completes the link that InitFunction had to leave empty.
  JS_Runtime.functionPrototype->m_pPrototype = prototype;
  // Function objects made before the Object prototype existed.
  for (uint32_t i = 0; i < ObjectTable.capacity; ++i) {
    // Entries may be empty, so each is tested. Among those caught are the functions that
    // InitFunction, BuildNamespace and InitGlobalFunctions made. A function that already has a
    // prototype keeps it.
    CObjectBase* o = ObjectTable.entries[i];
    if (o && o->m_kind == OBJECT_KIND_FUNCTION && o != JS_Runtime.functionPrototype && !o->m_pPrototype)
      o->m_pPrototype = JS_Runtime.functionPrototype;
  }
}

void InitArray() {
  CObjectBase* prototype = JS_NewPlainObject("[[Array]]", JS_Runtime.objectPrototype);
  JS_Runtime.arrayPrototype = prototype;
  const struct {
    const char* name;
    TBuiltinHandler native;
    double length;
  } methods[] = {{"toString", JS_Array_toString, 0},  {"toLocaleString", JS_Array_toLocaleString, 0},
                 {"concat", JS_Array_concat, 1},      {"join", JS_Array_join, 1},
                 {"pop", JS_Array_pop, 0},            {"push", JS_Array_push, 1},
                 {"reverse", JS_Array_reverse, 0},    {"shift", JS_Array_shift, 0},
                 {"slice", JS_Array_slice, 2},        {"sort", JS_Array_sort, 1},
                 {"splice", JS_Array_splice, 2},      {"unshift", JS_Array_unshift, 1},
                 {"indexOf", JS_Array_indexOf, 1},    {"lastIndexOf", JS_Array_lastIndexOf, 1},
                 {"every", JS_Array_every, 1},        {"some", JS_Array_some, 1},
                 {"forEach", JS_Array_forEach, 1},    {"map", JS_Array_map, 1},
                 {"filter", JS_Array_filter, 1},      {"reduce", JS_Array_reduce, 1},
                 {"reduceRight", JS_Array_reduceRight, 1}};
  for (const auto& m : methods) JS_NewNativeFunction(prototype, m.name, m.native, m.length, 6);
  // The same handler serves Array(...) and new Array(...), so both run the same code.
  CFunctionObject* constructor =
      MakeConstructor("Array", JS_ArrayConstructor, JS_ArrayConstructor, 0, prototype, 0, 0);
  JS_NewNativeFunction(constructor, "isArray", JS_Array_isArray, 1, 0);
}

void InitString() {
  CObjectBase* prototype = JS_NewPlainObject("[[String]]", JS_Runtime.objectPrototype);
  JS_Runtime.stringPrototype = prototype;
  // The prototype carries a length of 0 and an empty primitive text of its own.
  JS_AddRealProperty(prototype, "length", 0, 0);
  JS_AddStringProperty(prototype, "[[PrimitiveValue]]", "", 0);
  // toString and valueOf share one handler. match, search and the two toLocale methods start out
  // as JS_Unimplemented, which throws when called.
  const struct {
    const char* name;
    TBuiltinHandler native;
    double length;
  } methods[] = {{"toString", JS_String_toString, 0},         {"valueOf", JS_String_toString, 0},
                 {"charAt", JS_String_charAt, 1},             {"charCodeAt", JS_String_charCodeAt, 1},
                 {"concat", JS_String_concat, 1},             {"indexOf", JS_String_indexOf, 1},
                 {"lastIndexOf", JS_String_lastIndexOf, 1},   {"localeCompare", JS_String_localeCompare, 1},
                 {"match", JS_Unimplemented, 1},              {"replace", JS_String_replace, 2},
                 {"search", JS_Unimplemented, 1},             {"slice", JS_String_slice, 2},
                 {"split", JS_String_split, 2},               {"substring", JS_String_substring, 2},
                 {"toLowerCase", JS_String_toLowerCase, 0},   {"toLocaleLowerCase", JS_Unimplemented, 0},
                 {"toUpperCase", JS_String_toUpperCase, 0},   {"toLocaleUpperCase", JS_Unimplemented, 0},
                 {"trim", JS_String_trim, 0}};
  for (const auto& m : methods) JS_NewNativeFunction(prototype, m.name, m.native, m.length, 6);
  // Called as a function it converts its argument to a text; with new it makes a String object.
  CFunctionObject* constructor = MakeConstructor("String", JS_StringCall, JS_NewStringObject, 1, prototype, 0, 0);
  JS_NewNativeFunction(constructor, "fromCharCode", JS_String_fromCharCode, 1, 0);
}

// Math is a plain object with no constructor. Its values and functions are all added with flags 0,
// and each function reports length 0 whatever number of arguments it takes.
void InitMath() {
  CObjectBase* math = JS_NewPlainObject("Math", JS_Runtime.objectPrototype);
  const std::pair<const char*, double> constants[] = {
      {"E", 2.718281828459045},       {"LN10", 2.302585092994046}, {"LN2", 0.6931471805599453},
      {"LOG2E", 1.4426950408889634},  {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
      {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951}};
  for (const auto& [name, value] : constants) JS_AddRealProperty(math, name, value, 0);
  const std::pair<const char*, TBuiltinHandler> functions[] = {
      {"abs", JS_Math_abs},     {"acos", JS_Math_acos},   {"asin", JS_Math_asin},   {"atan", JS_Math_atan},
      {"atan2", JS_Math_atan2}, {"ceil", JS_Math_ceil},   {"cos", JS_Math_cos},     {"exp", JS_Math_exp},
      {"floor", JS_Math_floor}, {"log", JS_Math_log},     {"max", JS_Math_max},     {"min", JS_Math_min},
      {"pow", JS_Math_pow},     {"random", JS_Math_random}, {"round", JS_Math_round}, {"sin", JS_Math_sin},
      {"sqrt", JS_Math_sqrt},   {"tan", JS_Math_tan}};
  for (const auto& [name, native] : functions) JS_NewNativeFunction(math, name, native, 0, 0);
  JS_AddObjectProperty(GlobalObject, "Math", math, 0);
}

void InitBoolean() {
  CObjectBase* prototype = JS_NewPlainObject("Boolean", JS_Runtime.objectPrototype);
  JS_Runtime.booleanPrototype = prototype;
  // The prototype has a primitive value of its own, false.
  JS_AddBoolProperty(prototype, "[[PrimitiveValue]]", false, 0);
  JS_NewNativeFunction(prototype, "toString", JS_Boolean_toString, 0, 0);
  JS_NewNativeFunction(prototype, "valueOf", JS_Boolean_valueOf, 0, 0);
  MakeConstructor("Boolean", JS_BooleanCall, JS_NewBooleanObject, 0, prototype, 6, 0);
}

void InitErrors() {
  // The position in this array is the error type, so it has to keep step with JS_ErrorTypeNames
  // and JS_Runtime.errorPrototypes.
  static const TBuiltinHandler kNatives[7] = {ErrorNative<0>, ErrorNative<1>, ErrorNative<2>, ErrorNative<3>,
                                              ErrorNative<4>, ErrorNative<5>, ErrorNative<6>};
  for (int32_t type = 0; type < 7; ++type) {
    // Type 0 is the parent of the other six and must come first. Its pass fills errorPrototypes[0]
    // through the pointer handed to JS_RegisterErrorType, and the later passes read it from there.
    CObjectBase* parent = type == 0 ? JS_Runtime.objectPrototype : JS_Runtime.errorPrototypes[0];
    CFunctionObject* constructor =
        JS_RegisterErrorType(JS_ErrorTypeNames[type], kNatives[type], &JS_Runtime.errorPrototypes[type], parent);
    if (GlobalObject) JS_AddObjectProperty(GlobalObject, JS_ErrorTypeNames[type], constructor, 0);
  }
}

void InitNumber() {
  CObjectBase* prototype = JS_NewPlainObject("Number", JS_Runtime.objectPrototype);
  JS_Runtime.numberPrototype = prototype;
  JS_AddRealProperty(prototype, "[[PrimitiveValue]]", 0, 0);
  JS_NewNativeFunction(prototype, "toString", JS_Number_toString, 1, 6);
  JS_NewNativeFunction(prototype, "toLocaleString", JS_Number_toLocaleString, 0, 6);
  JS_NewNativeFunction(prototype, "valueOf", JS_Number_valueOf, 0, 6);
  JS_NewNativeFunction(prototype, "toFixed", JS_Number_toFixed, 1, 6);
  JS_NewNativeFunction(prototype, "toExponential", JS_Number_toExponential, 1, 6);
  JS_NewNativeFunction(prototype, "toPrecision", JS_Number_toPrecision, 1, 6);
  CFunctionObject* constructor = MakeConstructor("Number", JS_NumberCall, JS_NewNumberObject, 0, prototype, 6, 0);
  // Builds a double from its exact bit pattern, so the two limits do not depend on how a decimal
  // literal is rounded. memcpy is the well-defined way to reinterpret the bits.
  auto bits = [](uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
  };
  // The largest exponent of a finite double with all fraction bits set, about 1.797e308.
  JS_AddRealProperty(constructor, "MAX_VALUE", bits(0x7FEFFFFFFFFFFFFFull), 0);
  // Only the lowest bit is set, which is the smallest positive double, about 5e-324.
  JS_AddRealProperty(constructor, "MIN_VALUE", bits(1), 0);
  JS_AddRealProperty(constructor, "NaN", JS_NaN(), 0);
  JS_AddRealProperty(constructor, "NEGATIVE_INFINITY", -JS_Infinity(), 0);
  JS_AddRealProperty(constructor, "POSITIVE_INFINITY", JS_Infinity(), 0);
}

void InitDate() {
  CObjectBase* prototype = JS_NewPlainObject("Date", JS_Runtime.objectPrototype);
  JS_Runtime.datePrototype = prototype;
  // Puts all the method names in place with a handler that throws and a length of 0.
  // JS_BindDateLibrary runs after all the Init functions, when this prototype and constructor
  // exist.
  for (const char* name :
       {"toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
        "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
        "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
        "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime",
        "setMilliseconds", "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes",
        "setHours", "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear",
        "setUTCFullYear", "toUTCString", "toISOString", "toJSON"})
    JS_NewNativeFunction(prototype, name, JS_Unimplemented, 0, 6);
  // Calling and constructing both start with the throwing handler; 7 is the length the constructor
  // reports.
  CFunctionObject* constructor = MakeConstructor("Date", JS_Unimplemented, JS_Unimplemented, 7, prototype, 6, 0);
  Methods(constructor, {{"now", 0}, {"UTC", 7}, {"parse", 0}}, 0);
}

void InitRegExp() {
  CObjectBase* prototype = JS_NewPlainObject("RegExp", JS_Runtime.objectPrototype);
  JS_Runtime.regexpPrototype = prototype;
  // Placeholders that throw, like those of Date; JS_BindRegExpLibrary comes later in the sequence.
  Methods(prototype, {{"toString", 0}, {"exec", 1}, {"test", 1}}, 6);
  MakeConstructor("RegExp", JS_Unimplemented, JS_Unimplemented, 2, prototype, 6, 0);
}

void InitJSON() {
  // Like Math, a plain object without a constructor. parse and stringify start as throwing
  // placeholders.
  CObjectBase* json = JS_NewPlainObject("JSON", JS_Runtime.objectPrototype);
  Methods(json, {{"parse", 0}, {"stringify", 0}}, 6);
  JS_AddObjectProperty(GlobalObject, "JSON", json, 0);
}

// The built-in variables that count as global. BuildNamespace uses the list as a filter, so a
// variable that is in the engine's table but not here gets no property on the namespace object.
// The order has no effect, as the search goes through the names one by one.
constexpr const char* kGlobalBuiltins[] = {
    "application_surface", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
    "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument_count", "argument_relative", "async_load",
    "background_alpha", "background_blend", "background_color", "background_colour", "background_foreground",
    "background_height", "background_hspeed", "background_htiled", "background_index", "background_showcolor",
    "background_showcolour", "background_visible", "background_vspeed", "background_vtiled", "background_width",
    "background_x", "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width",
    "caption_health", "caption_lives", "caption_score", "current_day", "current_hour", "current_minute",
    "current_month", "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite",
    "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number",
    "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name",
    "game_save_id", "vantor_version", "health", "instance_count", "instance_id", "keyboard_key",
    "keyboard_lastchar", "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton",
    "mouse_x", "mouse_y", "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null",
    "program_directory", "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent",
    "room_speed", "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score",
    "temp_directory", "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle",
    "view_current", "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object",
    "view_surface_id", "view_camera", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview",
    "view_xport", "view_xview", "view_yport", "view_yview"};

}  // namespace

// Throws and leaves result untouched. Members are registered with this handler so that scripts can
// find them by name even though they cannot be called.
void JS_Unimplemented(SValue&, CGameInstance*, CGameInstance*, int, SValue*) {
  JS_ThrowReferenceError("unimplemented function");
}

// An exact, case-sensitive search through the whole list; a null name is answered with false.
bool JS_IsGlobalBuiltinVariable(const char* name) {
  if (!name) return false;
  for (const char* n : kGlobalBuiltins)
    if (std::strcmp(n, name) == 0) return true;
  return false;
}

CObjectBase* JS_CreateNativeAccessor(TBuiltinGetter getter, TBuiltinSetter setter) {
  // Two slots: 0 holds the getter's function and 1 the setter's.
  CObjectBase* accessor = CObjectBase::Alloc(2, VALUE_UNSET, false);
  accessor->m_kind = OBJECT_KIND_ACCESSOR;
  // Keeps the accessor from the collector while the function objects for its halves are made.
  CGCOwnerHold hold(accessor);
  for (int32_t half = 0; half < 2; ++half) {
    // Both kinds of callback are kept as an untyped pointer so that one property can carry either.
    // Whoever calls it must cast it back to the type that belongs to its half.
    void* callback = half == 0 ? reinterpret_cast<void*>(getter) : reinterpret_cast<void*>(setter);
    SValue* cell = JS_OwnCell(accessor, half);
    if (!callback) {
      // A variable with no setter leaves slot 1 unset, and the loop goes on to the other half.
      JS_SetUnset(*cell);
      continue;
    }
    auto* function = new CFunctionObject(0, VALUE_UNSET);
    function->m_pExtra = reinterpret_cast<void*>(&JS_FunctionHasInstance);
    function->m_constructHook = JS_ObjectConstruct;
    JS_AddPtrProperty(function, "[[Call_Cpp_Builtin]]", callback, 0);
    // The half's number is also its argument count: a getter takes 0 and a setter takes 1.
    JS_AddRealProperty(function, "length", half, 0);
    cell->pObj = function;
    cell->flags = 0;
    // Marks the cell as holding an accessor function, so that it is not read as an ordinary object
    // value.
    cell->kind = VALUE_ACCESSOR;
  }
  return accessor;
}

// The order matters. InitFunction supplies the function prototype that InitObject links and hands
// out, and InitGlobalFunctions creates functions that InitObject then repairs. From InitArray on,
// each step reads the Object prototype. The exception state is reset before any of this begins.
void JS_InitGlobalObjects() {
  if (!GlobalObject) return;
  JS_ClearRuntime();
  JS_ResetExceptionState();
  InitFunction();
  InitGlobalFunctions();
  InitObject();
  InitArray();
  InitString();
  InitMath();
  InitBoolean();
  InitErrors();
  InitNumber();
  InitDate();
  InitRegExp();
  InitJSON();
  // The library bindings come last, when the Date, RegExp and JSON objects they are named for are
  // in place.
  JS_BindDateLibrary();
  JS_BindRegExpLibrary();
  JS_BindJSONLibrary();
}

// Gives scripts a "resource" object that maps names to indices. It takes the Object prototype from
// JS_Runtime, so JS_InitGlobalObjects has to run before it.
void JS_CreateResourceObject() {
  if (!GlobalObject) return;
  CObjectBase* resource = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  // Resources with a null or empty name are passed over.
  auto add = [&](const char* name, int32_t index) {
    if (name && *name) JS_AddRealProperty(resource, name, index, 1);
  };
  auto addAll = [&](EResourceKind kind) {
    // The value is the index within its own kind, so the first sprite and the first font are both
    // 0.
    for (int32_t i = 0, n = Resource_Count(kind); i < n; ++i) add(Resource_GetName(kind, i), i);
  };
  addAll(RESOURCE_OBJECT);
  addAll(RESOURCE_SPRITE);
  // One sound table serves both sound layers here.
  addAll(RESOURCE_SOUND);
  addAll(RESOURCE_BACKGROUND);
  addAll(RESOURCE_PATH);
  addAll(RESOURCE_FONT);
  addAll(RESOURCE_TIMELINE);
  // Scripts are not a resource kind here and get their own loop. Entries without data are skipped,
  // but the others keep their position: with entry 1 empty, entry 2 is still added as 2.
  for (int32_t i = 0; i < Script_Count; ++i)
    if (Script_Data(i)) add(Script_GetName(i), i);
  addAll(RESOURCE_ROOM);
  addAll(RESOURCE_SHADER);
  JS_AddObjectProperty(GlobalObject, "resource", resource, 1);
}

void JS_RegisterVMHelpers() {
  // Several names share HarnessFail, so a script can report a failure under any of them. The names
  // between @@ marks give access to operations such as typeof, new, delete, throw and the for-in
  // iteration.
  static const SBuiltinRow helpers[] = {
      {"$PRINT", HarnessPrint, 1, 1},
      {"$FAIL", HarnessFail, 1, 1},
      {"$ERROR", HarnessFail, 1, 1},
      {"ERROR", HarnessFail, 1, 1},
      {"testFailed", HarnessFail, 1, 1},
      {"@@typeof@@", F_JS_Typeof, 1, 1},
      {"@@new@@", F_JS_New, 1, 1},
      {"@@delete@@", F_JS_Delete, 1, 1},
      {"@@try_hook@@", F_JS_TryHook, 2, 1},
      {"@@try_unhook@@", F_JS_TryUnhook, 0, 1},
      {"@@throw@@", F_JS_Throw, 1, 1},
      {"@@finish_catch@@", F_JS_FinishCatch, 0, 1},
      {"@@finish_finally@@", F_JS_FinishFinally, 0, 1},
      {"@@script_ref@@", F_JS_ScriptRef, 0, 1},
      {"@@instanceof@@", F_JS_Instanceof, 2, 1},
      {"@@This@@", HelperThis, 0, 1},
      {"@@Null@@", HelperNull, 0, 1},
      {"@@Other@@", HelperOther, 0, 1},
      {"@@GlobalScope@@", HelperGlobalScope, 0, 1},
      {"@@NewVNLArray@@", F_JS_NewVNLArray, 0, 1},
      {"@@NewArray@@", F_JS_NewArray, 0, 1},
      {"@@NewObject@@", F_JS_NewObject, 0, 1},
      {"@@NewProperty@@", F_JS_NewProperty, 0, 1},
      {"@@ForInIterator@@", F_JS_ForInIterator, 0, 1},
      {"@@ForInIteratorGetNext@@", F_JS_ForInIteratorGetNext, 0, 1},
      {"@@ForInIteratorDelete@@", F_JS_ForInIteratorDelete, 0, 1},
  };
  Code_Function_RegisterRows(helpers);
  // The exception checks recognise calls of the try hook and of a finally
  // block's finish.
  int32_t hook = -1, finish = -1;
  // The ids are known only after the registration above. They are passed on together, so if either
  // name is not found VM_SetTryCalls is not called.
  if (Code_Function_Find("@@try_hook@@", hook) && Code_Function_Find("@@finish_finally@@", finish))
    VM_SetTryCalls(hook, finish);
}

#undef UNUSED_ARGS
