// The instance commands of the running room: creating, changing and
// destroying instances, and their sprites.
#pragma once

#include <cstdint>

class CGameInstance;

// Whether the object exists; when not, the non-fatal runtime error "Creating
// instance for non-existing object: N".
bool Command_CreatableObject(int32_t objectIndex);
// A new instance of the object in the running room after its pre-create and
// create events; null (after a non-fatal report) for an object that does not exist.
CGameInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
// The same at a depth.
CGameInstance* Command_InstanceCreateDepth(int32_t objectIndex, int32_t depth, float x, float y);
// The same on a layer given by id ("Specified layer does not exist" on the
// error console and null when the running room has none of that id).
CGameInstance* Command_InstanceCreateLayer(int32_t objectIndex, int32_t layerId, float x, float y);
// The same on a layer named case-insensitively; a missing layer is a runtime error.
CGameInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, const char* layerName, float x, float y);
// Destroys the instance once: its destroy and clean-up events, then it is
// marked for removal. An instance whose destroy sequence has begun is left alone.
void Command_InstanceDestroy(CGameInstance* instance);
// Changes the instance's object type; with performEvents the destroy and
// clean-up events run before and the pre-create and create events after.
void Command_InstanceChange(CGameInstance* instance, int32_t objectIndex, bool performEvents);
// Destroys (as Command_InstanceDestroy) every instance of the active list
// whose precise shape holds the point.
void Command_PositionDestroy(float x, float y);
// Changes every instance of the active list whose precise shape holds the
// point (as Command_InstanceChange); a missing object is reported once.
void Command_PositionChange(int32_t objectIndex, bool performEvents, float x, float y);
// Sets the instance's sprite when the sprite exists, else a non-fatal report.
void Command_InstanceSetSprite(CGameInstance* instance, int32_t spriteIndex);
