#include "library/library_services.h"

#include "foundation/builtins.h"
void InitFileFunctions() {}
void InitBufferFunctions() {}
void InitVertexFunctions() {}
void File_CloseAll() {}
void Buffer_FreeAll() {}
void Vertex_SetReleaseMode(int32_t checks) {}
int32_t Async_LoadMap = -1;
