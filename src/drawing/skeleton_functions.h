// The skeleton built-ins: the calling instance's skeleton (animations,
// skins, attachments, bones, bounds), skeleton sprites drawn without an
// instance, and the lists of a skeleton sprite.
#pragma once

#include "foundation/builtins.h"

// The definitions use result, self, argc and args without declaring them, so the macro has to
// supply those names. Answers are written into result, not returned.
VANTOR_BUILTIN(F_SKELETON_Animation_Set);
VANTOR_BUILTIN(F_SKELETON_Animation_Get);
VANTOR_BUILTIN(F_SKELETON_Animation_Mix);
VANTOR_BUILTIN(F_SKELETON_Animation_Set_Ext);
VANTOR_BUILTIN(F_SKELETON_Animation_Get_Duration);
VANTOR_BUILTIN(F_SKELETON_Animation_Get_Frames);
VANTOR_BUILTIN(F_SKELETON_Animation_Clear);
VANTOR_BUILTIN(F_SKELETON_Skin_Set);
VANTOR_BUILTIN(F_SKELETON_Skin_Get);
VANTOR_BUILTIN(F_SKELETON_Attachment_Set);
VANTOR_BUILTIN(F_SKELETON_Attachment_Get);
VANTOR_BUILTIN(F_SKELETON_Attachment_Create);
VANTOR_BUILTIN(F_SKELETON_Collision_Draw_Set);
VANTOR_BUILTIN(F_SKELETON_Bone_Data_Get);
VANTOR_BUILTIN(F_SKELETON_Bone_Data_Set);
VANTOR_BUILTIN(F_SKELETON_Bone_State_Get);
VANTOR_BUILTIN(F_SKELETON_Bone_State_Set);
VANTOR_BUILTIN(F_DRAW_Skeleton);
VANTOR_BUILTIN(F_DRAW_Skeleton_Time);
VANTOR_BUILTIN(F_DRAW_Skeleton_Instance);
VANTOR_BUILTIN(F_DRAW_Skeleton_Collision);
// These three take a sprite index and then the index of an existing list, and do not look at the
// calling instance.
VANTOR_BUILTIN(F_SKELETON_Animation_List);
VANTOR_BUILTIN(F_SKELETON_Skin_List);
VANTOR_BUILTIN(F_SKELETON_Slot_Data);
// Frames are counted at the rate of Skeleton_Fps, so the same moment has another number when that
// rate changes.
VANTOR_BUILTIN(F_SKELETON_Animation_Get_Frame);
VANTOR_BUILTIN(F_SKELETON_Animation_Set_Frame);
VANTOR_BUILTIN(F_SKELETON_Get_Minmax);
VANTOR_BUILTIN(F_SKELETON_Get_Num_Bounds);
VANTOR_BUILTIN(F_SKELETON_Get_Bounds);
