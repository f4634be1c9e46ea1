// Services of the interpreter that the runner calls.
#pragma once

#include <cstdint>

void Variable_BuiltIn_Init();
void Variable_BuiltIn_Free();
void Variable_InitGlobalSetMap();
// The directory part of the game file path, computed and cached in Run_WorkingDirectory.
const char* Variable_GetWorkingDirectory();
void Script_FreeTable();
void Script_Free();
int32_t Script_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
bool Script_Prepare();
void VM_ResetBreakpoints();
void VM_FreeAllObjects();
void VM_ResetObjectPools();
int64_t VM_Finalise(int64_t value);
// Operand bytes that follow an instruction word with bit 30 set, by data type.
int32_t VM_OperandSize(int32_t dataType);
// Interpreter switches of debug_event: the VM trace and the multi-threaded collector.
extern bool VM_TraceFlag;
extern bool VM_MultithreadGC;
