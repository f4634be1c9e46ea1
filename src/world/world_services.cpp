/*
 * Gives three of the runner's world services empty bodies.
 */
#include "world/world_services.h"

void Object_Finish() {}
void Room_CreateDefaultCamera() {}
void Event_FreeAll() {}
