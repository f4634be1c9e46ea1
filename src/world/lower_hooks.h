// The world's side of hooks that lower folders declare: the instance
// operations of the library's built-ins and the running room of the window
// mapping (registered by World_RegisterHooks).
#pragma once

#include "library/instance_ops.h"
#include "rendering/window_mapping.h"

// The operations over this world's instances, events and object types.
SInstanceOps World_InstanceOps();
// Fills the running room's size and views; false while no room runs.
bool World_WindowRoom(SWindowRoom& room);
