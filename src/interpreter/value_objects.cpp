/*
 * Builds plain and function objects and makes the given value refer to them. Both are sized by the
 * capacity the instance name table has at that moment, and a negative capacity counts as zero.
 */
#include "interpreter/value_objects.h"

#include "foundation/object.h"
#include "foundation/variable_names.h"

namespace {
uint32_t InstanceVariableCount() {
  int32_t n = Code_Variable_InstanceNames.capacity;
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}
}  // namespace

CObjectBase* SValue_NewObject(SValue& value) {
  CObjectBase* object = CObjectBase::Alloc(InstanceVariableCount(), VALUE_UNSET, true);
  value.pObj = object;
  value.flags = 0;
  value.kind = VALUE_OBJECT;
  return object;
}

CObjectBase* SValue_NewFunctionObject(SValue& value) {
  CObjectBase* object = new CFunctionObject(InstanceVariableCount(), VALUE_UNSET);
  value.pObj = object;
  value.flags = 0;
  value.kind = VALUE_OBJECT;
  return object;
}
