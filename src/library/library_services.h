// Services of the standard library that the runner calls (least bodies until the library lands).
#pragma once

#include <cstdint>

void InitMathFunctions();
void InitFileFunctions();
void InitMiscFunctions();
void InitDSFunctions();
void InitBufferFunctions();
void InitVertexFunctions();
// Destroys every container of every kind (library/ds_async.cpp).
void DS_FreeAll();
void File_CloseAll();
void Buffer_FreeAll();
void DS_SetReleaseMode(int32_t checks);
void Vertex_SetReleaseMode(int32_t checks);
