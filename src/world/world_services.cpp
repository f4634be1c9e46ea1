#include "world/world_services.h"

void Action_Register() {}
void Object_Finish() {}
void Room_CreateDefaultCamera() {}
void Event_FreeAll() {}
