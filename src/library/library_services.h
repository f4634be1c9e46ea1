// Services of the standard library that the runner calls.
#pragma once

#include <cstdint>

void InitMathFunctions();
void InitFileFunctions();
void InitMiscFunctions();
void InitDSFunctions();
void InitBufferFunctions();
// Destroys every container of every kind and empties their id tables, so
// that ids start at 0 again (library/ds_async.cpp).
void DS_FreeAll();
void File_CloseAll();
void Buffer_FreeAll();
void DS_SetReleaseMode(int32_t checks);
// The ds_map of the asynchronous event being run; -1 outside those events.
extern int32_t Async_LoadMap;
