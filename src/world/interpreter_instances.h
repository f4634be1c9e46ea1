// The world's side of the interpreter's instance hooks
// (interpreter/vm_instances.h) and of the collector's roots: instances handed
// over as the object base they derive from.
#pragma once

#include <cstdint>
#include <vector>

class CObjectBase;

// The live instance (neither destroyed nor deactivated) of an id, or null.
CObjectBase* Instance_FindLive(int32_t id);
// Appends the live instances of an object type and its descendants.
void Instance_AppendLiveOfObject(int32_t objectIndex, std::vector<CObjectBase*>& list);
// Appends the live instances of the running room in its active order.
void Instance_AppendLiveInRoom(std::vector<CObjectBase*>& list);
int32_t Instance_IdOf(const CObjectBase* instance);
// Whether the instance's room has given it up (the collector then frees it).
bool Instance_IsRetired(const CObjectBase* instance);
// Byte offset of the step's hot fields in an instance (from m_x on).
int32_t Instance_NumberFieldsOffset();
// Marks the running room's active and then deactivated instances as roots.
void Room_MarkRunningInstances(uint32_t* bitmap, int32_t bitCount);
// Marks the instance that runs layer scripts, which no room list holds, as a root.
void Layer_MarkScriptInstance(uint32_t* bitmap, int32_t bitCount);
