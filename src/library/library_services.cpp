#include "library/library_services.h"

#include "foundation/builtins.h"
void InitVertexFunctions() {}
void Vertex_SetReleaseMode(int32_t checks) {}
int32_t Async_LoadMap = -1;
