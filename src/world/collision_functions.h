// The place, contact, bounce and random-position built-ins of the game area,
// and its collision and instance query built-ins (collision_*, instance_number,
// instance_position, instance_nearest, instance_furthest, instance_place,
// position_empty, position_meeting).
#pragma once

// move_random, place_free, place_empty, place_meeting, move_contact*,
// move_outside*, move_bounce* in their order.
void Game_RegisterPlaceFunctions();
// The query built-ins in their order.
void Game_RegisterQueryFunctions();
