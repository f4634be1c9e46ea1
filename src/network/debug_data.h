// The formats in which the runner describes its data to the IDE debugger:
// values, variables, globals, instances, arrays, data structures, buffers.
#pragma once

#include <cstdint>

class CDebugReader;
class CDebugWriter;
class CObjectBase;
struct SValue;

void Debug_WriteValue(CDebugWriter& out, const SValue& value);
void Debug_WriteObjectVariables(CDebugWriter& out, CObjectBase* object, bool flag, int32_t idOffset);
void Debug_WriteGlobals(CDebugWriter& out, bool flag);
void Debug_WriteDSCounts(CDebugWriter& out);
void Debug_WriteInstances(CDebugWriter& out, bool flag);
void Debug_WriteInstanceBuiltins(CDebugWriter& out, CObjectBase* instance);
// The VM state's render-state block (flag bit 1) and textures and surfaces (bit 2).
void Debug_WriteRenderState(CDebugWriter& out, bool flag);
void Debug_WriteTextureInfo(CDebugWriter& out, bool flag);

// Command payloads: the request read from in, the reply written to out.
// Each answers false when the request is malformed (nothing is then sent).
bool Debug_WriteInstancesById(CDebugReader& in, CDebugWriter& out);
bool Debug_WritePointerObjects(CDebugReader& in, CDebugWriter& out);
bool Debug_WriteArrays(CDebugReader& in, CDebugWriter& out);
bool Debug_WriteDsStructures(CDebugReader& in, CDebugWriter& out);
bool Debug_WriteBuffers(CDebugReader& in, CDebugWriter& out);
bool Debug_SetDsValue(CDebugReader& in, CDebugWriter& out);
bool Debug_WriteSurfacePixels(CDebugReader& in, CDebugWriter& out);

// Page sizes of one reply.
constexpr int32_t DEBUG_ARRAY_ROWS = 10;
constexpr int32_t DEBUG_DS_ENTRIES = 50;
constexpr int32_t DEBUG_GRID_CELLS = 400;
constexpr int32_t DEBUG_BUFFER_CHUNK = 1024;
