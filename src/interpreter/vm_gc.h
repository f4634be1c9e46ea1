// The collector of the object runtime: mark from the roots, sweep the
// object table. Outside the object runtime every routine returns at once.
#pragma once

#include <cstdint>

class CObjectBase;

// With a null query: a full collection, answering 0. With a query object:
// only the mark, answering 1 when the query would be collected, else 0.
int32_t VM_CollectGarbage(CObjectBase* query);
// A collection while code runs, of the objects made after serial alone
// (ObjectTable_Made then): every older object is taken as reachable, and
// so is whatever it reaches, beside the roots of a full collection; only
// the younger objects that none of them reaches are freed. Sound only where
// nothing but those holds an object made after serial: no running frame's
// stack or level, no native call in progress. An exception's delivery to
// the level whose try statement began at serial is such a place (every
// frame and native call it passed has returned, the level's stack is cut
// back to where the statement began).
void VM_CollectSince(uint64_t serial);
// At an exception's delivery to the handler of a try statement that began
// when the table had handed out tryMade serials and held tryCount objects:
// VM_CollectSince(tryMade) when the table grew enough since then and since
// the last collection (see vm_gc.cpp), or always under the stress setting.
// Answers whether it collected.
bool VM_CollectAtDelivery(uint64_t tryMade, uint32_t tryCount);
// The collections made at deliveries so far.
uint64_t VM_CollectionsAtDelivery();
// The stress setting: a collection at every delivery to a handler after
// an object was made since the last collection, whatever the growth (the
// step collects every step anyway), each collection followed by the check
// that no object it kept as reachable (reached from the roots; at a
// delivery also what it kept of the objects made since the try began)
// holds a freed one (GC_FindFreedReference; a failed check ends the process).
// Read from the environment variable VANTOR_GC_STRESS at start-up (set
// and not "0": on), in builds with the test settings only.
// Frees every object of the table (runner shutdown).
void VM_FreeAllObjects();
// Empties the collector's id maps (runner shutdown).
void VM_ResetObjectPools();

// Marks the objects a higher folder holds as roots of a collection (set the
// bit of each object reached with GC_MarkObject); called after the global
// object is marked, in the order registered. The library registers its
// ds_maps, the world the running room's instances and the instance that
// runs layer scripts; unset, only the interpreter's own roots are marked.
// Registering a marker again changes nothing.
using TVMRootMarker = void (*)(uint32_t* bitmap, int32_t bitCount);
void VM_AddRootMarker(TVMRootMarker marker);
