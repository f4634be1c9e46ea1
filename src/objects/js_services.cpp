// Least bodies until the script object runtime exists: no scope chain, no
// accessors; a thrown error, having no handler to reach, is reported as a
// runtime error.
#include "objects/js_services.h"

#include "interpreter/vm_error.h"

CObjectBase* JS_CurrentScope = nullptr;

void JS_CallGetter(CObjectBase*, SValue*, const SValue*) {}
void JS_CallSetter(CObjectBase*, const SValue*, const SValue*) {}
void JS_ThrowTypeError(const char* text) { VM_Error("%s", text); }
void JS_ThrowReferenceError(const char* text) { VM_Error("%s", text); }
