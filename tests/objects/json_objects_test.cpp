// Script objects in JSON: their own enumerable properties.
#include <json-c/json.h>

#include "library/json_services.h"
#include "runtime_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using JsonObjects = RuntimeTest;

// Builds two nested script objects with chosen property flags and checks which properties
// Json_FromValue prints. Flagged stamps the flags on its own copy of a value, 7 for enumerable and
// 6 for not, before JS_DefineOwnProperty stores it. The outer object is printed twice, first as a
// plain tree and then with a link from the inner object back to it.
SValue Flagged(SValue v, uint32_t flags) {
  v.flags = flags;
  return v;
}

TEST_F(JsonObjects, OwnEnumerablePropertiesOnly) {
  CObjectBase* outer = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  CObjectBase* inner = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_DefineOwnProperty(outer, "inner", Flagged([&] {
                         SValue v;
                         JS_SetObject(v, inner);
                         return v;
                       }(), 7), false);
  JS_DefineOwnProperty(outer, "hidden", Flagged(Num(1), 6), false);
  SValue text = Str("t");
  JS_DefineOwnProperty(inner, "s", Flagged(text, 7), false);
  // A cycle back to the outer object is written as null.
  SValue back;
  JS_SetObject(back, outer);
  // Enumerable by its flags, so it is the bracketed name that keeps it out of the text.
  JS_DefineOwnProperty(inner, "[[internal]]", Flagged(Num(2), 7), false);
  SValue value;
  JS_SetObject(value, outer);
  json_object* json = Json_FromValue(value);
  EXPECT_EQ(Json_Print(json), "{ \"inner\": { \"s\": \"t\" } }");
  json_object_put(json);

  JS_DefineOwnProperty(inner, "loop", Flagged(back, 7), false);
  json = Json_FromValue(value);
  const std::string printed = Json_Print(json);
  // Only this fragment is checked, which leaves the order of the inner members open.
  EXPECT_NE(printed.find("\"loop\": null"), std::string::npos) << printed;
  json_object_put(json);
  SValue_Clear(text);
}

}  }  // namespace
