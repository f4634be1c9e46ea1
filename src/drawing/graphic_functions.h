// The drawing area's built-in functions: the registration of every name in
// its fixed order, and the handlers of the colour, primitive and surface
// built-ins.
#pragma once

#include <cstdint>

#include "foundation/builtins.h"

// Draws a path at its own place (absolute) or moved to start at (x, y); false
// when the index names no path. Registered by the world; unset, no path exists.
using TPathDrawer = bool (*)(int32_t path, bool absolute, float x, float y);
void Drawing_SetPathDrawer(TPathDrawer drawer);

// What the sprite built-ins read of the calling instance.
struct SInstanceDrawValues {
  int32_t sprite = -1;
  float imageIndex = 0;
  uint32_t blend = 0xFFFFFF;
  float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0, alpha = 1;
};
// Fills the instance's values; false for no instance. Registered by the
// world; unset, there is none.
using TInstanceDrawValues = bool (*)(const CGameInstance* instance, SInstanceDrawValues& values);
void Drawing_SetInstanceDrawValues(TInstanceDrawValues hook);

// The instance on whose behalf draw_self draws, null outside it.
extern const CGameInstance* CurrentSpriteInstance;

// Sprites.
// Text (text_functions.cpp).
VANTOR_BUILTIN(F_DRAW_Set_Font);
VANTOR_BUILTIN(F_DRAW_Set_HAlign);
VANTOR_BUILTIN(F_DRAW_Set_VAlign);
VANTOR_BUILTIN(F_String_Width);
VANTOR_BUILTIN(F_String_Height);
VANTOR_BUILTIN(F_String_Width_Ext);
VANTOR_BUILTIN(F_String_Height_Ext);
VANTOR_BUILTIN(F_DRAW_Text);
VANTOR_BUILTIN(F_DRAW_Text_Ext);
VANTOR_BUILTIN(F_DRAW_Text_Transformed);
VANTOR_BUILTIN(F_DRAW_Text_Ext_Transformed);
VANTOR_BUILTIN(F_DRAW_Text_Colour);
VANTOR_BUILTIN(F_DRAW_Text_Transformed_Colour);
VANTOR_BUILTIN(F_DRAW_Text_Ext_Colour);
VANTOR_BUILTIN(F_DRAW_Text_Ext_Transformed_Colour);
VANTOR_BUILTIN(F_DRAW_Self);
VANTOR_BUILTIN(F_DRAW_Sprite);
VANTOR_BUILTIN(F_DRAW_Sprite_Ext);
VANTOR_BUILTIN(F_DRAW_Sprite_Pos);
VANTOR_BUILTIN(F_DRAW_Sprite_Part);
VANTOR_BUILTIN(F_DRAW_Sprite_Part_Ext);
VANTOR_BUILTIN(F_DRAW_Sprite_General);
VANTOR_BUILTIN(F_DRAW_Sprite_Stretched);
VANTOR_BUILTIN(F_DRAW_Sprite_Stretched_Ext);
VANTOR_BUILTIN(F_DRAW_Sprite_Tiled);
VANTOR_BUILTIN(F_DRAW_Sprite_Tiled_Ext);
VANTOR_BUILTIN(F_COLLISION_Shape);
VANTOR_BUILTIN(F_DRAW_Shape);
VANTOR_BUILTIN(F_DRAW_Shape_String);

// Backgrounds.
VANTOR_BUILTIN(F_DRAW_Background);
VANTOR_BUILTIN(F_DRAW_Background_Ext);
VANTOR_BUILTIN(F_DRAW_Background_Part);
VANTOR_BUILTIN(F_DRAW_Background_Part_Ext);
VANTOR_BUILTIN(F_DRAW_Background_General);
VANTOR_BUILTIN(F_DRAW_Background_Stretched);
VANTOR_BUILTIN(F_DRAW_Background_Stretched_Ext);
VANTOR_BUILTIN(F_DRAW_Background_Tiled);
VANTOR_BUILTIN(F_DRAW_Background_Tiled_Ext);

// Legacy tiles of the running room.
VANTOR_BUILTIN(F_TILE_Get_X);
VANTOR_BUILTIN(F_TILE_Get_Y);
VANTOR_BUILTIN(F_TILE_Get_Left);
VANTOR_BUILTIN(F_TILE_Get_Top);
VANTOR_BUILTIN(F_TILE_Get_Width);
VANTOR_BUILTIN(F_TILE_Get_Height);
VANTOR_BUILTIN(F_TILE_Get_Depth);
VANTOR_BUILTIN(F_TILE_Get_Visible);
VANTOR_BUILTIN(F_TILE_Get_Xscale);
VANTOR_BUILTIN(F_TILE_Get_Yscale);
VANTOR_BUILTIN(F_TILE_Get_Blend);
VANTOR_BUILTIN(F_TILE_Get_Alpha);
VANTOR_BUILTIN(F_TILE_Get_Background);
VANTOR_BUILTIN(F_TILE_Set_Visible);
VANTOR_BUILTIN(F_TILE_Set_Background);
VANTOR_BUILTIN(F_TILE_Set_Region);
VANTOR_BUILTIN(F_TILE_Set_Position);
VANTOR_BUILTIN(F_TILE_Set_Depth);
VANTOR_BUILTIN(F_TILE_Set_Scale);
VANTOR_BUILTIN(F_TILE_Set_Blend);
VANTOR_BUILTIN(F_TILE_Set_Alpha);
VANTOR_BUILTIN(F_TILE_Get_Count);
VANTOR_BUILTIN(F_TILE_Get_Id);
VANTOR_BUILTIN(F_TILE_Get_Ids);
VANTOR_BUILTIN(F_TILE_Get_Ids_At_Depth);
VANTOR_BUILTIN(F_TILE_Add);
VANTOR_BUILTIN(F_TILE_Exists);
VANTOR_BUILTIN(F_TILE_Delete);
VANTOR_BUILTIN(F_TILE_Layer_Hide);
VANTOR_BUILTIN(F_TILE_Layer_Show);
VANTOR_BUILTIN(F_TILE_Layer_Delete);
VANTOR_BUILTIN(F_TILE_Layer_Shift);
VANTOR_BUILTIN(F_TILE_Layer_Find);
VANTOR_BUILTIN(F_TILE_Layer_Delete_At);
VANTOR_BUILTIN(F_TILE_Layer_Depth);

// Colour and state.
VANTOR_BUILTIN(F_DRAW_Set_Color);
VANTOR_BUILTIN(F_DRAW_Set_Alpha);
VANTOR_BUILTIN(F_DRAW_Get_Color);
VANTOR_BUILTIN(F_DRAW_Get_Alpha);
VANTOR_BUILTIN(F_MAKE_Color);
VANTOR_BUILTIN(F_MAKE_Color_Hsv);
VANTOR_BUILTIN(F_COLOR_Get_Red);
VANTOR_BUILTIN(F_COLOR_Get_Green);
VANTOR_BUILTIN(F_COLOR_Get_Blue);
VANTOR_BUILTIN(F_COLOR_Get_Hue);
VANTOR_BUILTIN(F_COLOR_Get_Saturation);
VANTOR_BUILTIN(F_COLOR_Get_Value);
VANTOR_BUILTIN(F_MERGE_Color);
VANTOR_BUILTIN(F_DRAW_Set_Blend_Mode);
VANTOR_BUILTIN(F_DRAW_Set_Blend_Mode_Ext);
VANTOR_BUILTIN(F_DRAW_Set_Color_Write_Enable);
VANTOR_BUILTIN(F_DRAW_Set_Alpha_Test);
VANTOR_BUILTIN(F_DRAW_Get_Alpha_Test);
VANTOR_BUILTIN(F_DRAW_Set_Alpha_Test_Ref_Value);
VANTOR_BUILTIN(F_DRAW_Get_Alpha_Test_Ref_Value);
VANTOR_BUILTIN(F_DRAW_Clear);
VANTOR_BUILTIN(F_DRAW_Clear_Alpha);

// Primitives.
VANTOR_BUILTIN(F_DRAW_Point);
VANTOR_BUILTIN(F_DRAW_Point_Color);
VANTOR_BUILTIN(F_DRAW_Line);
VANTOR_BUILTIN(F_DRAW_Line_Width);
VANTOR_BUILTIN(F_DRAW_Line_Color);
VANTOR_BUILTIN(F_DRAW_Line_Width_Color);
VANTOR_BUILTIN(F_DRAW_Rectangle);
VANTOR_BUILTIN(F_DRAW_Rectangle_Color);
VANTOR_BUILTIN(F_DRAW_Roundrect);
VANTOR_BUILTIN(F_DRAW_Roundrect_Ext);
VANTOR_BUILTIN(F_DRAW_Roundrect_Color);
VANTOR_BUILTIN(F_DRAW_Roundrect_Color_Ext);
VANTOR_BUILTIN(F_DRAW_Triangle);
VANTOR_BUILTIN(F_DRAW_Triangle_Color);
VANTOR_BUILTIN(F_DRAW_Circle);
VANTOR_BUILTIN(F_DRAW_Circle_Color);
VANTOR_BUILTIN(F_DRAW_Ellipse);
VANTOR_BUILTIN(F_DRAW_Ellipse_Color);
VANTOR_BUILTIN(F_DRAW_Arrow);
VANTOR_BUILTIN(F_DRAW_Button);
VANTOR_BUILTIN(F_DRAW_Healthbar);
VANTOR_BUILTIN(F_DRAW_Path);
VANTOR_BUILTIN(F_DRAW_Set_Circle_Precision);
VANTOR_BUILTIN(F_DRAW_Primitive_Begin);
VANTOR_BUILTIN(F_DRAW_Primitive_Begin_Texture);
VANTOR_BUILTIN(F_DRAW_Primitive_End);
VANTOR_BUILTIN(F_DRAW_Vertex);
VANTOR_BUILTIN(F_DRAW_Vertex_Color);
VANTOR_BUILTIN(F_DRAW_Vertex_Texture);
VANTOR_BUILTIN(F_DRAW_Vertex_Texture_Color);

// Textures and their coordinates.
// The eight texture coordinates of a texture value: for a page entry the
// page's u, v of its left, top, right and bottom, its target x and y and its
// stored-to-full size ratios; for anything else [0, 0, 1, 1, 0, 0, 1, 1].
void Texture_UVs(int64_t value, double out[8]);
VANTOR_BUILTIN(F_SPRITE_Get_Texture);
VANTOR_BUILTIN(F_SPRITE_Get_Uvs);
VANTOR_BUILTIN(F_BACKGROUND_Get_Texture);
VANTOR_BUILTIN(F_BACKGROUND_Get_Uvs);
VANTOR_BUILTIN(F_FONT_Get_Texture);
VANTOR_BUILTIN(F_FONT_Get_Uvs);
VANTOR_BUILTIN(F_TEXTURE_Get_Uvs);
VANTOR_BUILTIN(F_TEXTURE_Exists);
VANTOR_BUILTIN(F_TEXTURE_Get_Width);
VANTOR_BUILTIN(F_TEXTURE_Get_Height);
VANTOR_BUILTIN(F_TEXTURE_Preload);
VANTOR_BUILTIN(F_TEXTURE_Set_Priority);
VANTOR_BUILTIN(F_TEXTURE_Set_Interpolation);
VANTOR_BUILTIN(F_TEXTURE_Set_Interpolation_Ext);
VANTOR_BUILTIN(F_TEXTURE_Set_Repeat);
VANTOR_BUILTIN(F_TEXTURE_Set_Repeat_Ext);
VANTOR_BUILTIN(F_TEXTURE_Set_Blending);
VANTOR_BUILTIN(F_TEXTURE_Global_Scale);

// Surfaces.
VANTOR_BUILTIN(F_SURFACE_Create);
VANTOR_BUILTIN(F_SURFACE_Create_Ext);
VANTOR_BUILTIN(F_SURFACE_Create_Special);
VANTOR_BUILTIN(F_SURFACE_Resize);
VANTOR_BUILTIN(F_SURFACE_Free);
VANTOR_BUILTIN(F_SURFACE_Exists);
VANTOR_BUILTIN(F_SURFACE_Get_Width);
VANTOR_BUILTIN(F_SURFACE_Get_Height);
VANTOR_BUILTIN(F_SURFACE_Get_Texture);
VANTOR_BUILTIN(F_SURFACE_Set_Target);
VANTOR_BUILTIN(F_SURFACE_Set_Target_Ext);
VANTOR_BUILTIN(F_SURFACE_Reset_Target);
VANTOR_BUILTIN(F_SURFACE_Depth_Disable);
VANTOR_BUILTIN(F_SURFACE_Get_Depth_Disable);
VANTOR_BUILTIN(F_SHADER_Enable_Corner_Id);
VANTOR_BUILTIN(F_DRAW_Surface);
VANTOR_BUILTIN(F_DRAW_Surface_Ext);
VANTOR_BUILTIN(F_DRAW_Surface_Stretched);
VANTOR_BUILTIN(F_DRAW_Surface_Stretched_Ext);
VANTOR_BUILTIN(F_DRAW_Surface_Part);
VANTOR_BUILTIN(F_DRAW_Surface_Part_Ext);
VANTOR_BUILTIN(F_DRAW_Surface_General);
VANTOR_BUILTIN(F_DRAW_Surface_Tiled);
VANTOR_BUILTIN(F_DRAW_Surface_Tiled_Ext);
VANTOR_BUILTIN(F_SURFACE_Save);
VANTOR_BUILTIN(F_SURFACE_Save_Part);
VANTOR_BUILTIN(F_SURFACE_Getpixel);
VANTOR_BUILTIN(F_SURFACE_Getpixel_Ext);
VANTOR_BUILTIN(F_SURFACE_Copy);
VANTOR_BUILTIN(F_SURFACE_Copy_Part);

// The pending resize of the application surface, applied by the room drawing.
struct SApplicationSurfaceResize {
  bool pending = false;
  int32_t width = 0, height = 0;
};
extern SApplicationSurfaceResize Surface_PendingResize;
