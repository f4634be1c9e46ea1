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

// Holds an object on the GC owner stack for its scope, however the scope is
// left (a refused request leaves a built-in as an exception). Unheld, it
// pushes nothing and pops nothing.
class CGCOwnerHold {
 public:
  explicit CGCOwnerHold(CObjectBase* object, bool held = true) : m_held(held) {
    if (held) VM_PushGCOwner(object);
  }
  ~CGCOwnerHold() {
    if (m_held) VM_PopGCOwner();
  }
  CGCOwnerHold(const CGCOwnerHold&) = delete;
  CGCOwnerHold& operator=(const CGCOwnerHold&) = delete;

 private:
  bool m_held;
};
