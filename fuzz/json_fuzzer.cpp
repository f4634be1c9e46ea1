// libFuzzer target over JSON texts: json_decode (maps and lists of the
// data-structure library, encoded back with json_encode) and the object
// runtime's JSON.parse (the parsed value stringified back). Both take every
// input.
#include <cstdint>
#include <vector>

#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "fuzz_support.h"
#include "library/library_services.h"
#include "objects/js_calls.h"
#include "objects/js_json.h"
#include "objects/js_runtime.h"
#include "objects/object_runtime_services.h"

namespace {

void StartObjectRuntime();

bool Setup() {
  fuzz::QuietRunner();
  InitFileFunctions();
  InitDSFunctions();
  StartObjectRuntime();
  return true;
}

void DecodeAsMap(const std::string& text) {
  const double id = fuzz::CallReal("json_decode", {fuzz::Text(text)});
  if (id >= 0) fuzz::CallDrop("json_encode", {fuzz::Real(id)});
  DS_FreeAll();
}

// The object runtime is set up once; the objects an input made (every entry
// of the object table that the set-up left free) are freed after it. The
// set-up's objects fill the table below its first free entry, where the
// input's objects start (so its walk and the table's search for a free entry
// start there too), and the walk stops once the table holds the set-up's
// count again, so a table grown by one large input is not walked whole
// after every later one.
std::vector<CObjectBase*> g_setUpObjects;
uint32_t g_setUpCount = 0;
uint32_t g_firstFree = 0;

void StartObjectRuntime() {
  Game_FormatLevel = 17;
  Game_ObjectRuntime = true;
  Code_Variable_Init(0, 16);
  GlobalObject = CObjectBase::Alloc(16, VALUE_UNSET, true);
  JS_InitGlobalObjects();
  VMIgnoreErrors = true;
  g_setUpObjects.assign(ObjectTable.entries, ObjectTable.entries + ObjectTable.capacity);
  g_setUpCount = ObjectTable.count;
  while (g_firstFree < ObjectTable.capacity && ObjectTable.entries[g_firstFree] != nullptr) ++g_firstFree;
  ObjectTable.hint = g_firstFree;
}

void FreeFrom(uint32_t first, uint32_t end) {
  for (uint32_t i = first; i < end && ObjectTable.count > g_setUpCount; ++i) {
    CObjectBase* object = ObjectTable.entries[i];
    if (object != nullptr && (i >= g_setUpObjects.size() || g_setUpObjects[i] != object)) CObjectBase::Free(object);
  }
}

void FreeTheInputsObjects() {
  ObjectBase_DisposeCalls = false;
  FreeFrom(g_firstFree, ObjectTable.capacity);
  FreeFrom(0, g_firstFree);  // only when an input's object took a set-up object's entry
  ObjectBase_DisposeCalls = true;
  ObjectTable.hint = g_firstFree;
}

void ParseInTheObjectRuntime(const std::string& text) {
  SValue arg = fuzz::Text(text);
  SValue parsed = SValue_MakeUndefined();
  JS_JSONParse(parsed, nullptr, nullptr, 1, &arg);
  if (!JS_ExceptionState.inFlight) {
    SValue out = SValue_MakeUndefined();
    JS_JSONStringify(out, nullptr, nullptr, 1, &parsed);
    SValue_Free(out);
  }
  SValue_Free(parsed);
  SValue_Free(arg);
  JS_ResetExceptionState();
  FreeTheInputsObjects();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string text = fuzz::AsText(data, size);
  DecodeAsMap(text);
  ParseInTheObjectRuntime(text);
  fuzz::ResetErrors();
  return 0;
}
