// The motions that test places as they go: moving to contact, moving outside,
// bouncing, and the random free position. The test is "free of solid
// instances" (Command_PlaceFree) or, with the all flag, "free of every
// instance" (Command_PlaceEmpty).
#pragma once

#include <cstdint>

class CGameInstance;

// Steps of one pixel in the direction while the next place passes the test,
// at most round(maxSteps) of them (1000 when maxSteps <= 0); only from a
// place that passes it.
void Command_MoveContact(CGameInstance* instance, bool all, float direction, float maxSteps);
// Steps of one pixel in the direction while the place fails the test.
void Command_MoveOutside(CGameInstance* instance, bool all, float direction, float maxSteps);
// Reverses or turns the motion away from what the instance meets.
void Command_MoveBounce(CGameInstance* instance, bool advanced, bool all);
// Up to attempts random places (snapped) that keep the box in the room; the
// first free of solid instances is taken. A range of no width stays at its start.
void Command_MoveRandom(CGameInstance* instance, int32_t hsnap, int32_t vsnap, int32_t attempts);
