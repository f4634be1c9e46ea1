// Hooks of the object base and the interpreter that value stores call.
#pragma once

class CObjectBase;

// Called after an object reference is stored into a value.
void GC_WriteBarrier(CObjectBase* owner, CObjectBase* object);
// The object whose slots are being written by the running code (null outside the object runtime).
CObjectBase* VM_GCOwnerTop();
