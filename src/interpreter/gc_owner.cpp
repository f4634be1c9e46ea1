#include "foundation/gc_hooks.h"

// Outside the object runtime no object is being written.
CObjectBase* VM_GCOwnerTop() { return nullptr; }
