// Layers of version-2 rooms in a written game.
#pragma once

#include <string>
#include <vector>

#include "game_writer_internal.h"

namespace gamewriter {

// Whether a room line describes layers (layer, layer_tile, layer_sprite).
bool TakesLayerLine(const std::vector<std::string>& tokens);
bool ParseLayerLine(const std::vector<std::string>& tokens, SGameRoom& room, std::string& error);
// The layer list; its offset goes into the record word at slotAt.
void WriteRoomLayers(CChunk& chunk, const SGameRoom& room, uint32_t slotAt);

}  // namespace gamewriter
