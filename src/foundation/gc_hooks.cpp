#include "foundation/gc_hooks.h"

// The barrier has no work to do: the collector marks from the roots every step.
void GC_WriteBarrier(CObjectBase*, CObjectBase*) {}
