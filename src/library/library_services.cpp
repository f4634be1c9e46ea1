#include "library/library_services.h"

#include "foundation/builtins.h"
#include "library/math_epsilon.h"

void InitMathFunctions() {
  Code_Function_Register("math_set_epsilon", F_MATH_Set_Epsilon, 1, 0);
  Code_Function_Register("math_get_epsilon", F_MATH_Get_Epsilon, 0, 0);
}
void InitFileFunctions() {}
void InitBufferFunctions() {}
void InitVertexFunctions() {}
void File_CloseAll() {}
void Buffer_FreeAll() {}
void Vertex_SetReleaseMode(int32_t checks) {}
