#include "world/world_services.h"

void Action_Register() {}
void Object_Finish() {}
void Room_CreateDefaultCamera() {}
void MPGrid_DeleteAll() {}
void Event_FreeAll() {}
