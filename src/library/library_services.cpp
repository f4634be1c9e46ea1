#include "library/library_services.h"

#include "foundation/builtins.h"
void InitFileFunctions() {}
void InitVertexFunctions() {}
void File_CloseAll() {}
void Vertex_SetReleaseMode(int32_t checks) {}
int32_t Async_LoadMap = -1;
