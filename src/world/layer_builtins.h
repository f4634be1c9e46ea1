// What the layer, tilemap and tile built-ins share: the argument-count check,
// the layer and element arguments and the result forms.
#pragma once

#include <cstdint>

#include "foundation/builtins.h"
#include "foundation/value.h"
#include "world/layers.h"

// False after reporting "<message>" (non-fatal) when argc is not the count;
// message null: "<name>() - wrong number of arguments".
bool LayerArgs_Check(const char* name, int argc, int count, const char* message = nullptr);
// A layer given by name (a string) or id, in the room.
CRoomLayer* LayerArgs_Layer(CGameRoom* room, const SValue& arg);
// The element with the id the argument gives, of that kind; null otherwise.
CLayerElement* LayerArgs_Element(CGameRoom* room, const SValue& arg, int32_t kind);
// The first element of the layer whose id is that one.
CLayerElement* LayerArgs_ElementOnLayer(CRoomLayer* layer, int32_t id);
// A one-row array of reals.
void LayerArgs_SetArray(SValue& result, const int32_t* values, int32_t count);
void LayerArgs_SetArrayReals(SValue& result, const double* values, int32_t count);
void LayerArgs_SetBool(SValue& result, bool value);

void Layer_RegisterFunctions();
void Layer_RegisterElementFunctions();
void Tilemap_RegisterFunctions();
