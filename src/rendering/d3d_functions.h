// The handlers of the 3D area that InitD3DFunctions registers: matrices and
// transforms (matrix_functions.cpp), 3D primitives, shapes, models and
// lights (d3d_functions.cpp).
#pragma once

#include "foundation/builtins.h"

// Matrices, the matrix stack, the frustum.
VANTOR_BUILTIN(F_Matrix_Get);
// The declarations here use the plain macro, whatever form the definition takes; a definition may
// use VANTOR_BUILTIN_ARGS with a number, as many in d3d_functions.cpp do.
VANTOR_BUILTIN(F_Matrix_Set);
VANTOR_BUILTIN(F_Matrix_Build_Identity);
VANTOR_BUILTIN(F_Matrix_Build);
VANTOR_BUILTIN(F_Matrix_Build_LookAt);
VANTOR_BUILTIN(F_Matrix_Build_Projection_Ortho);
VANTOR_BUILTIN(F_Matrix_Build_Projection_Perspective);
VANTOR_BUILTIN(F_Matrix_Build_Projection_Perspective_Fov);
VANTOR_BUILTIN(F_Matrix_Multiply);
VANTOR_BUILTIN(F_Matrix_Transform_Vertex);
VANTOR_BUILTIN(F_Frustum_Build);
VANTOR_BUILTIN(F_Frustum_Test_Sphere);
VANTOR_BUILTIN(F_Matrix_Stack_Push);
VANTOR_BUILTIN(F_Matrix_Stack_Pop);
VANTOR_BUILTIN(F_Matrix_Stack_Set);
VANTOR_BUILTIN(F_Matrix_Stack_Clear);
VANTOR_BUILTIN(F_Matrix_Stack_Top);
VANTOR_BUILTIN(F_Matrix_Stack_Is_Empty);

// The projections and the world transform of version-1 content.
VANTOR_BUILTIN(F_D3D_Set_Projection);
VANTOR_BUILTIN(F_D3D_Set_Projection_Ext);
VANTOR_BUILTIN(F_D3D_Set_Projection_Ortho);
VANTOR_BUILTIN(F_D3D_Set_Projection_Perspective);
VANTOR_BUILTIN(F_D3D_Transform_Set_Identity);
VANTOR_BUILTIN(F_D3D_Transform_Set_Translation);
VANTOR_BUILTIN(F_D3D_Transform_Set_Scaling);
VANTOR_BUILTIN(F_D3D_Transform_Set_Rotation_X);
VANTOR_BUILTIN(F_D3D_Transform_Set_Rotation_Y);
VANTOR_BUILTIN(F_D3D_Transform_Set_Rotation_Z);
VANTOR_BUILTIN(F_D3D_Transform_Set_Rotation_Axis);
VANTOR_BUILTIN(F_D3D_Transform_Add_Translation);
VANTOR_BUILTIN(F_D3D_Transform_Add_Scaling);
VANTOR_BUILTIN(F_D3D_Transform_Add_Rotation_X);
VANTOR_BUILTIN(F_D3D_Transform_Add_Rotation_Y);
VANTOR_BUILTIN(F_D3D_Transform_Add_Rotation_Z);
VANTOR_BUILTIN(F_D3D_Transform_Add_Rotation_Axis);
VANTOR_BUILTIN(F_D3D_Transform_Stack_Clear);
VANTOR_BUILTIN(F_D3D_Transform_Stack_Empty);
VANTOR_BUILTIN(F_D3D_Transform_Stack_Push);
VANTOR_BUILTIN(F_D3D_Transform_Stack_Pop);
VANTOR_BUILTIN(F_D3D_Transform_Stack_Top);
VANTOR_BUILTIN(F_D3D_Transform_Stack_Discard);
VANTOR_BUILTIN(F_D3D_Transform_Vertex);

// Primitives and shapes.
VANTOR_BUILTIN(F_D3D_Primitive_Begin);
// Takes the texture as a second argument; the plain begin stands for the same call with texture
// -1.
VANTOR_BUILTIN(F_D3D_Primitive_Begin_Texture);
// Sends out what has gathered since the begin. Before that, vertices leave the buffer when it is
// full.
VANTOR_BUILTIN(F_D3D_Primitive_End);
// The vertex handlers belong between a begin and an end. A normal or texture coordinate that a
// form lacks is passed on as 0.
VANTOR_BUILTIN(F_D3D_Vertex);
VANTOR_BUILTIN(F_D3D_Vertex_Colour);
VANTOR_BUILTIN(F_D3D_Vertex_Texture);
VANTOR_BUILTIN(F_D3D_Vertex_Texture_Colour);
VANTOR_BUILTIN(F_D3D_Vertex_Normal);
VANTOR_BUILTIN(F_D3D_Vertex_Normal_Colour);
VANTOR_BUILTIN(F_D3D_Vertex_Normal_Texture);
VANTOR_BUILTIN(F_D3D_Vertex_Normal_Texture_Colour);
// The shapes need no begin or end. Each one that draws starts its own primitives, which discards
// vertices still gathering from an earlier begin.
VANTOR_BUILTIN(F_D3D_Draw_Block);
VANTOR_BUILTIN(F_D3D_Draw_Cylinder);
VANTOR_BUILTIN(F_D3D_Draw_Cone);
// The steps are argument 9 here, but argument 10 for the cylinder and cone, which have the closed
// flag before them.
VANTOR_BUILTIN(F_D3D_Draw_Ellipsoid);
VANTOR_BUILTIN(F_D3D_Draw_Wall);
VANTOR_BUILTIN(F_D3D_Draw_Floor);

// Models.
VANTOR_BUILTIN(F_D3D_Model_Create);
VANTOR_BUILTIN(F_D3D_Model_Destroy);
VANTOR_BUILTIN(F_D3D_Model_Clear);
VANTOR_BUILTIN(F_D3D_Model_Load);
VANTOR_BUILTIN(F_D3D_Model_Save);
VANTOR_BUILTIN(F_D3D_Model_Load_Buffer);
VANTOR_BUILTIN(F_D3D_Model_Save_Buffer);
VANTOR_BUILTIN(F_D3D_Model_Draw);
// From here to the floor the handlers record into a model and draw nothing. The model id comes
// first, so vertex values sit one index later than in the drawing forms.
VANTOR_BUILTIN(F_D3D_Model_Primitive_Begin);
VANTOR_BUILTIN(F_D3D_Model_Primitive_End);
VANTOR_BUILTIN(F_D3D_Model_Vertex);
VANTOR_BUILTIN(F_D3D_Model_Vertex_Colour);
VANTOR_BUILTIN(F_D3D_Model_Vertex_Texture);
VANTOR_BUILTIN(F_D3D_Model_Vertex_Texture_Colour);
VANTOR_BUILTIN(F_D3D_Model_Vertex_Normal);
VANTOR_BUILTIN(F_D3D_Model_Vertex_Normal_Colour);
VANTOR_BUILTIN(F_D3D_Model_Vertex_Normal_Texture);
VANTOR_BUILTIN(F_D3D_Model_Vertex_Normal_Texture_Colour);
// The corners move up by one for the model id, but no texture is taken, so the repeats, closed
// flag and steps keep the indices they have in the drawing forms.
VANTOR_BUILTIN(F_D3D_Model_Block);
VANTOR_BUILTIN(F_D3D_Model_Cylinder);
VANTOR_BUILTIN(F_D3D_Model_Cone);
VANTOR_BUILTIN(F_D3D_Model_Ellipsoid);
VANTOR_BUILTIN(F_D3D_Model_Wall);
VANTOR_BUILTIN(F_D3D_Model_Floor);

// Lights.
VANTOR_BUILTIN(F_D3D_Light_Define_Ambient);
VANTOR_BUILTIN(F_D3D_Light_Define_Direction);
VANTOR_BUILTIN(F_D3D_Light_Define_Point);
VANTOR_BUILTIN(F_D3D_Light_Enable);
VANTOR_BUILTIN(F_D3D_Set_Lighting);
VANTOR_BUILTIN(F_Draw_Light_Get_Ambient);
// Gives an array of seven numbers for one light index from 0 to 7.
VANTOR_BUILTIN(F_Draw_Light_Get);
VANTOR_BUILTIN(F_Draw_Get_Lighting);
