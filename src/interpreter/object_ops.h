// The object operations the interpreter runs through, and the scope chain it
// reads. The script object runtime registers its operations at start-up;
// until then every operation behaves as with the runtime off: plain numbers
// convert and compare, texts copy, members read as undefined, nothing is
// callable, and a throw is reported as a runtime error.
#pragma once

#include <cstdint>

#include "foundation/value.h"

class CObjectBase;
class CFunctionObject;

// Conversions and comparisons answer 0 done, 1 failed (the caller throws its
// TypeError), 2 a script exception is pending. Out values start unset or
// undefined and are not released first.
struct SObjectRuntimeOps {
  // Conversions. toPrimitive's hint: 0 (and 7, 10) Number, 1 String.
  int (*toNumber)(SValue& out, const SValue& value);
  int (*toString)(SValue& out, const SValue& value);
  int (*toPrimitive)(SValue& out, const SValue& value, int32_t hint);
  bool (*toBoolean)(const SValue& value);
  int (*toInt32)(SValue& out, const SValue& value);
  int (*toUint32)(SValue& out, const SValue& value);
  int (*toObject)(SValue& out, const SValue& value);
  // Operators; relationalCompare's out is the bool, or undefined when either side is NaN.
  int (*relationalCompare)(SValue& out, const SValue& left, const SValue& right, bool leftFirst);
  int (*abstractEquals)(SValue& out, const SValue& left, const SValue& right);
  bool (*strictEquals)(const SValue& left, const SValue& right);
  // Members by key of object values, delete by key or by slot, [[Get]] by
  // name along the prototypes (out stays unset when nothing answers).
  void (*getMemberByKey)(const SValue& object, const SValue& key, SValue& out);
  void (*putMemberByKey)(const SValue& object, const SValue& key, const SValue& value);
  bool (*deleteMember)(const SValue& object, const SValue* key, int32_t slot);
  void (*getOwnByPrototypeOps)(CObjectBase* object, SValue* out, const char* name);
  // An array's element store; an object's own cell for a property id; the id of a name.
  CObjectBase* (*arrayStore)(const CObjectBase* array);
  SValue* (*findOwnCell)(CObjectBase* object, int32_t id);
  int32_t (*nameId)(CObjectBase* object, const char* name, bool add);
  // Calls: function objects, accessors, the "Arguments" object of a call.
  bool (*isCallable)(const SValue& value);
  void (*callGetter)(CObjectBase* self, SValue* result, const SValue* accessor);
  void (*callSetter)(CObjectBase* self, const SValue* value, const SValue* accessorCell);
  void (*createArgumentsObject)(SValue& out, CFunctionObject* function, int32_t argc, const SValue* args,
                                int32_t flags);
  // Script errors thrown with a message.
  void (*throwTypeError)(const char* text);
  void (*throwReferenceError)(const char* text);
  void (*throwRangeError)(const char* text);
  // Forgets the runtime's own objects (every object has just been freed).
  void (*clearRuntime)();
  // A for-in iterator value dropped from the stack (popz.v): its walk is over.
  void (*dropIterator)(const SValue& iterator);
  // The game's code ended by a fatal error (VMRunGates.gameCodeEnded): every
  // running frame ends, giving back what its levels hold, and native code
  // that runs game code stops; by default nothing (no frame holds object
  // state).
  void (*endGameCode)();
};

// The operations in force; read on every object operation of the run loop.
extern SObjectRuntimeOps VM_ObjectOps;
// Installs the runtime's operations; a null field keeps the default.
void VM_SetObjectRuntimeOps(const SObjectRuntimeOps& ops);
// The operations of a runtime that is off.
const SObjectRuntimeOps& VM_DefaultObjectRuntimeOps();

// The innermost object of the scope chain (null when none); outer scopes
// follow through each object's scope link.
extern CObjectBase* JS_CurrentScope;
