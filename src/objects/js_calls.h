// Calls of function objects, the operators compiled code reaches through
// the interpreter helpers, for-in iteration, and script exceptions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/value.h"
#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_level_holds.h"

class CObjectBase;
class CFunctionObject;
class CGameInstance;

// What running a script function's code needs from the game that runs it:
// the locals count of the loaded variable table and the profiler's bracket.
struct SScriptCallHooks {
  int32_t (*localCount)() = nullptr;                  // unset: 0
  bool (*profileEnter)(int32_t unitIndex) = nullptr;  // true when the run was entered; unset: never
  void (*profileLeave)() = nullptr;                   // after a run that was entered
};
void JS_SetScriptCallHooks(const SScriptCallHooks& hooks);

// 0 false, 1 true, 2 the function's prototype value is not an object.
int JS_FunctionHasInstance(CFunctionObject* function, const SValue& value);
// Calls a function object: 2 when a script exception is pending after it, else 0.
int JS_CallFunction(CObjectBase* self, SValue* result, CFunctionObject* function, int32_t argc, SValue* args);
void JS_ConstructScriptFunction(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);

// Interpreter helpers.
void F_JS_Typeof(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_New(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_Delete(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_Instanceof(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_ScriptRef(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_NewObject(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_NewProperty(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_NewArray(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_ForInIterator(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_ForInIteratorGetNext(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_ForInIteratorDelete(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// An iterator value dropped from the stack: its walk ends as by
// "@@ForInIteratorDelete@@" (a copy of the value left elsewhere then finds
// its walk over). The same happens when the level that began the walk
// gives up the iterator's place on its stack however it does (returns,
// exits, an exception passes or cuts its stack back, its frame ends):
// records of walks live only while the level that began them can reach
// them, and a record is never freed, only pooled, so a copy kept anywhere
// reads safely as a walk that is over.
void JS_ForInIteratorDrop(const SValue& iterator);

// For-in iteration.
struct SForInShadows;
struct SForInGiven;
struct SForInRest;
struct SForInIterator {
  CObjectBase* object = nullptr;
  int32_t state = 2;
  int32_t position = 0;
  uint32_t mask = 1;
  bool walkPrototypes = false;
  bool showInternal = false;
  CObjectBase* shadowing = nullptr;
  SForInIterator* sub = nullptr;
  // Of the first level, while a walk of the prototype chain lists a
  // prototype: what the nearer levels held (js_calls.cpp).
  SForInShadows* shadows = nullptr;
  // Of the first level: the names given so far, none of which is given
  // again, whatever the loop's body adds or deletes meanwhile (kept as
  // texts only once they are asked for, js_calls.cpp).
  SForInGiven* given = nullptr;
  // Of a level whose map gained names during the loop's walk of it: the
  // names of its map still to give, taken when the change was seen.
  SForInRest* rest = nullptr;
  // Of the first level, while its walk has met no change: the count of
  // names given, and the codes of the first ones (the others in given).
  uint32_t givenCount = 0;
  int32_t givenCodes[16] = {};
  // The record's generation: an iterator value holds it beside the
  // record's address, and it moves on when the walk ends (js_calls.cpp).
  uint16_t generation = 0;
  // A loop's walk is held by the script level whose code began it, which
  // ends it when the level lets go of the iterator's place on its stack.
  SVMLevelHold hold;
  // Where the property-map phase stands in the map's entry array: valid
  // while the map is the one noted with the same entries and count (a
  // property added or the map rebuilt finds the place again by counting).
  const void* cursorMap = nullptr;
  const void* cursorEntries = nullptr;
  int32_t cursorUsed = -1;
  int32_t cursorIndex = 0;
};
void JS_ForInIterator_Init(SForInIterator& iterator, CObjectBase* object, uint32_t mask);
bool JS_ForInIterator_Next(SForInIterator& iterator, SValue& name);
bool JS_ForInIterator_Step(SForInIterator& iterator, SValue& name, SValue& value);
void JS_ForInIterator_Free(SForInIterator* iterator);

// Exceptions (the state in flight and the try records: interpreter/vm_exceptions.h).
void F_JS_TryHook(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_TryUnhook(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_Throw(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_FinishCatch(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_JS_FinishFinally(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_Throw(const SValue& value);
void JS_Unwind();
// Ends every running frame of a game a fatal error ended (VMRunGates.gameCodeEnded).
void JS_EndGameCode();
// While it lives, calls from native code have room of their own beyond the
// bounds of script levels, of such calls and of the native stack: JS_REPORT_LEVELS
// levels from the running one, JS_REPORT_STACK_BYTES of native stack past
// what is used. The report of an exception nothing catches makes the
// exception's text in it where the exception was thrown, which may be at
// those bounds (a runaway recursion's RangeError): its toString, or a
// getter that toString calls, still runs there, and a conversion that
// recurses without end meets the room's end as a RangeError of its own.
constexpr int32_t JS_REPORT_LEVELS = 64;
constexpr size_t JS_REPORT_STACK_BYTES = size_t(32) << 20;
class CJSReportRoom {
 public:
  CJSReportRoom();
  ~CJSReportRoom();
  CJSReportRoom(const CJSReportRoom&) = delete;
  CJSReportRoom& operator=(const CJSReportRoom&) = delete;

 private:
  int32_t m_levelLimit;
  int32_t m_calls;
  size_t m_bytes;
};
void JS_ThrowSyntaxError(const char* text);
void JS_ThrowRangeError(const char* text);
// Makes an error object of a type (one of JSErrorType) with a message.
void JS_ErrorConstructorCommon(int32_t type, SValue& result, int argc, SValue* args);

// A growable NUL-terminated text (memory manager blocks).
struct STextBuilder {
  char* text = nullptr;
  size_t capacity = 0;
  size_t length = 0;
};
// Appends a text (nothing for null); grows by half when it does not fit.
void TextBuilder_Append(STextBuilder& builder, const char* text);
// Appends a value's text form (the engine's value-to-text routine).
void TextBuilder_AppendValue(STextBuilder& builder, const SValue& value);
void TextBuilder_Free(STextBuilder& builder);
