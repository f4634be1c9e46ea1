#include "library/library_services.h"

#include "foundation/builtins.h"
void InitFileFunctions() {}
void InitDSFunctions() {}
void InitBufferFunctions() {}
void InitVertexFunctions() {}
void File_CloseAll() {}
void Buffer_FreeAll() {}
void DS_SetReleaseMode(int32_t checks) {}
void Vertex_SetReleaseMode(int32_t checks) {}
int32_t Async_LoadMap = -1;
