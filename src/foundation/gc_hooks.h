// The write barrier that value stores call and the GC owner stack it reads.
#pragma once

class CObjectBase;

// Called after an object reference is stored into a value.
void GC_WriteBarrier(CObjectBase* owner, CObjectBase* object);
// The GC owner stack (object runtime only): the objects whose slots the
// running code writes. Push and pop do nothing outside the object runtime.
void VM_PushGCOwner(CObjectBase* object);
void VM_PopGCOwner();
// The object whose slots are being written by the running code (null outside the object runtime).
CObjectBase* VM_GCOwnerTop();
