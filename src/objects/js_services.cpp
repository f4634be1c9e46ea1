// The scope chain the interpreter reads; the other services of this header
// live with their subsystems' parts (js_properties, js_calls, js_exceptions).
#include "objects/js_services.h"

CObjectBase* JS_CurrentScope = nullptr;
