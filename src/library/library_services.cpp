#include "library/library_services.h"

#include "foundation/builtins.h"
void InitBufferFunctions() {}
void InitVertexFunctions() {}
void Buffer_FreeAll() {}
void Vertex_SetReleaseMode(int32_t checks) {}
int32_t Async_LoadMap = -1;
