// The resource area of the built-in functions: sprites, backgrounds, sounds,
// fonts, paths, scripts, timelines, object types, rooms and assets by name.
// InitResourceFunctions (resource_functions.cpp) is its one table of names.
#pragma once

#include <cstdint>

#include "library/builtin_handler.h"

// Declares the handlers that the registration table points to, so that one source file can take
// the addresses of functions defined in several others. The startup routine passes that table to
// the interpreter, and after that the handlers are reached by script name. Each is declared with
// the plain macro even where its definition uses the form with an argument count, so the count is
// not visible here and has to be looked up in the table. Changing a handler's count means changing
// its definition and its row together.
void InitResourceFunctions();

// Marks every instance of the running room (active, then deactivated) that
// shows the sprite: its box is recomputed and the collision tree told.
void Resource_DirtySpriteInstances(int32_t sprite);

// resource_sprite_functions.cpp
VANTOR_BUILTIN(F_Sprite_Exists);
// Serves both sprite_name and sprite_get_name; backgrounds, sounds, fonts, scripts, paths,
// timelines, objects and rooms pair their names in the same way.
VANTOR_BUILTIN(F_Sprite_Name);
VANTOR_BUILTIN(F_Sprite_Get_Number);
VANTOR_BUILTIN(F_Sprite_Get_Width);
VANTOR_BUILTIN(F_Sprite_Get_Height);
VANTOR_BUILTIN(F_Sprite_Get_Transparent);
VANTOR_BUILTIN(F_Sprite_Get_Smooth);
VANTOR_BUILTIN(F_Sprite_Get_Preload);
VANTOR_BUILTIN(F_Sprite_Get_XOffset);
VANTOR_BUILTIN(F_Sprite_Get_YOffset);
VANTOR_BUILTIN(F_Sprite_Get_BBox_Mode);
VANTOR_BUILTIN(F_Sprite_Get_BBox_Left);
VANTOR_BUILTIN(F_Sprite_Get_BBox_Right);
VANTOR_BUILTIN(F_Sprite_Get_BBox_Top);
VANTOR_BUILTIN(F_Sprite_Get_BBox_Bottom);
VANTOR_BUILTIN(F_Sprite_Get_Precise);
// This and the next two handlers are registered for version 2 only.
VANTOR_BUILTIN(F_Sprite_Get_Speed);
VANTOR_BUILTIN(F_Sprite_Get_Speed_Type);
VANTOR_BUILTIN(F_Sprite_Set_Speed);
// Takes 9 arguments, as many as F_Sprite_Create_From_Surface, the most of the sprite handlers.
VANTOR_BUILTIN(F_Sprite_Collision_Mask);
VANTOR_BUILTIN(F_Sprite_Set_Offset);
VANTOR_BUILTIN(F_Sprite_Set_BBox_Mode);
VANTOR_BUILTIN(F_Sprite_Set_BBox);
VANTOR_BUILTIN(F_Sprite_Set_Precise);
VANTOR_BUILTIN(F_Sprite_Set_Alpha_From_Sprite);
VANTOR_BUILTIN(F_Sprite_Add);
VANTOR_BUILTIN(F_Sprite_Replace);
VANTOR_BUILTIN(F_Sprite_Create_From_Screen);
VANTOR_BUILTIN(F_Sprite_Create_From_Surface);
VANTOR_BUILTIN(F_Sprite_Add_From_Screen);
VANTOR_BUILTIN(F_Sprite_Add_From_Surface);
// Shared by four names, two for sprites and two for backgrounds, with counts of 1 and 2, so it
// cannot count on a second argument.
VANTOR_BUILTIN(F_Sprite_Unsupported);
VANTOR_BUILTIN(F_Sprite_Delete);
VANTOR_BUILTIN(F_Sprite_Duplicate);
VANTOR_BUILTIN(F_Sprite_Assign);
VANTOR_BUILTIN(F_Sprite_Merge);
VANTOR_BUILTIN(F_Sprite_Save);
VANTOR_BUILTIN(F_Sprite_Save_Strip);
VANTOR_BUILTIN(F_Sprite_Prefetch);
VANTOR_BUILTIN(F_Sprite_Prefetch_Multi);
VANTOR_BUILTIN(F_Sprite_Flush);
VANTOR_BUILTIN(F_Sprite_Flush_Multi);
VANTOR_BUILTIN(F_Background_Exists);
VANTOR_BUILTIN(F_Background_Name);
VANTOR_BUILTIN(F_Background_Get_Width);
VANTOR_BUILTIN(F_Background_Get_Height);
VANTOR_BUILTIN(F_Background_Get_Transparent);
VANTOR_BUILTIN(F_Background_Get_Smooth);
VANTOR_BUILTIN(F_Background_Get_Preload);
VANTOR_BUILTIN(F_Background_Set_Alpha_From_Background);
// Registered under both spellings, color and colour, so a change here affects both.
VANTOR_BUILTIN(F_Background_Create_Colour);
VANTOR_BUILTIN(F_Background_Create_Gradient);
VANTOR_BUILTIN(F_Background_Create_From_Screen);
VANTOR_BUILTIN(F_Background_Create_From_Surface);
VANTOR_BUILTIN(F_Background_Add);
VANTOR_BUILTIN(F_Background_Replace);
VANTOR_BUILTIN(F_Background_Delete);
VANTOR_BUILTIN(F_Background_Duplicate);
VANTOR_BUILTIN(F_Background_Assign);
VANTOR_BUILTIN(F_Background_Save);
VANTOR_BUILTIN(F_Background_Prefetch);
VANTOR_BUILTIN(F_Background_Prefetch_Multi);
VANTOR_BUILTIN(F_Background_Flush);
VANTOR_BUILTIN(F_Background_Flush_Multi);
VANTOR_BUILTIN(F_Sound_Exists);
VANTOR_BUILTIN(F_Sound_Name);
VANTOR_BUILTIN(F_Sound_Get_Kind);
VANTOR_BUILTIN(F_Sound_Get_Preload);
VANTOR_BUILTIN(F_Sound_Discard);
VANTOR_BUILTIN(F_Sound_Restore);
VANTOR_BUILTIN(F_Sound_Add);
VANTOR_BUILTIN(F_Sound_Replace);
// Also answers to audio_delete, so it is reached from the names of both sound families.
VANTOR_BUILTIN(F_Sound_Delete);

// resource_font_functions.cpp
VANTOR_BUILTIN(F_Font_Exists);
VANTOR_BUILTIN(F_Font_Name);
VANTOR_BUILTIN(F_Font_Get_FontName);
VANTOR_BUILTIN(F_Font_Get_Size);
VANTOR_BUILTIN(F_Font_Get_Bold);
VANTOR_BUILTIN(F_Font_Get_Italic);
VANTOR_BUILTIN(F_Font_Get_First);
VANTOR_BUILTIN(F_Font_Get_Last);
VANTOR_BUILTIN(F_Font_Add_Enable_AA);
// Takes no arguments, so it must not read args.
VANTOR_BUILTIN(F_Font_Add_Get_Enable_AA);
VANTOR_BUILTIN(F_Font_Add);
VANTOR_BUILTIN(F_Font_Add_Sprite);
// Has the same count as F_Font_Add_Sprite, 4, so only the name tells the two calls apart.
VANTOR_BUILTIN(F_Font_Add_Sprite_Ext);
VANTOR_BUILTIN(F_Font_Replace_Sprite);
VANTOR_BUILTIN(F_Font_Replace_Sprite_Ext);
VANTOR_BUILTIN(F_Font_Delete);
VANTOR_BUILTIN(F_Font_Set_Dynamic_Texture_Size);
VANTOR_BUILTIN(F_Font_Get_Dynamic_Texture_Size);
VANTOR_BUILTIN(F_Script_Exists);
VANTOR_BUILTIN(F_Script_Name);
VANTOR_BUILTIN(F_Script_Get_Text);
// The one handler whose row has -1 in place of a fixed count: the number of arguments varies from
// call to call and has to be taken from the call itself.
VANTOR_BUILTIN(F_Script_Execute);
VANTOR_BUILTIN(F_Path_Exists);
VANTOR_BUILTIN(F_Path_Name);
VANTOR_BUILTIN(F_Path_Get_Length);
VANTOR_BUILTIN(F_Path_Get_Time);
VANTOR_BUILTIN(F_Path_Get_Kind);
VANTOR_BUILTIN(F_Path_Get_Closed);
VANTOR_BUILTIN(F_Path_Get_Precision);
VANTOR_BUILTIN(F_Path_Get_Number);
VANTOR_BUILTIN(F_Path_Get_Point_X);
VANTOR_BUILTIN(F_Path_Get_Point_Y);
VANTOR_BUILTIN(F_Path_Get_Point_Speed);
VANTOR_BUILTIN(F_Path_Get_X);
VANTOR_BUILTIN(F_Path_Get_Y);
VANTOR_BUILTIN(F_Path_Get_Speed);
VANTOR_BUILTIN(F_Path_Set_Kind);
VANTOR_BUILTIN(F_Path_Set_Closed);
VANTOR_BUILTIN(F_Path_Set_Precision);
// Takes no arguments, as do the add calls for timelines, objects and rooms.
VANTOR_BUILTIN(F_Path_Add);
VANTOR_BUILTIN(F_Path_Duplicate);
VANTOR_BUILTIN(F_Path_Assign);
VANTOR_BUILTIN(F_Path_Append);
VANTOR_BUILTIN(F_Path_Delete);
VANTOR_BUILTIN(F_Path_Add_Point);
VANTOR_BUILTIN(F_Path_Insert_Point);
VANTOR_BUILTIN(F_Path_Change_Point);
VANTOR_BUILTIN(F_Path_Delete_Point);
VANTOR_BUILTIN(F_Path_Clear_Points);
VANTOR_BUILTIN(F_Path_Reverse);
VANTOR_BUILTIN(F_Path_Mirror);
VANTOR_BUILTIN(F_Path_Flip);
VANTOR_BUILTIN(F_Path_Rotate);
VANTOR_BUILTIN(F_Path_Rescale);
VANTOR_BUILTIN(F_Path_Shift);
VANTOR_BUILTIN(F_TimeLine_Exists);
VANTOR_BUILTIN(F_TimeLine_Name);
VANTOR_BUILTIN(F_TimeLine_Add);
VANTOR_BUILTIN(F_TimeLine_Delete);
VANTOR_BUILTIN(F_TimeLine_Moment_Clear);
VANTOR_BUILTIN(F_TimeLine_Clear);
VANTOR_BUILTIN(F_TimeLine_Moment_Add);
VANTOR_BUILTIN(F_TimeLine_Moment_Add_Script);
VANTOR_BUILTIN(F_TimeLine_Size);
VANTOR_BUILTIN(F_TimeLine_Max_Moment);

// resource_object_functions.cpp
VANTOR_BUILTIN(F_OBJECT_Exists);
VANTOR_BUILTIN(F_OBJECT_Name);
VANTOR_BUILTIN(F_OBJECT_Get_Sprite);
VANTOR_BUILTIN(F_OBJECT_Get_Solid);
VANTOR_BUILTIN(F_OBJECT_Get_Visible);
// Registered for version 1 only, together with F_OBJECT_Set_Depth.
VANTOR_BUILTIN(F_OBJECT_Get_Depth);
VANTOR_BUILTIN(F_OBJECT_Get_Persistent);
VANTOR_BUILTIN(F_OBJECT_Get_Mask);
VANTOR_BUILTIN(F_OBJECT_Get_Parent);
VANTOR_BUILTIN(F_OBJECT_Get_Physics);
VANTOR_BUILTIN(F_OBJECT_Is_Ancestor);
VANTOR_BUILTIN(F_OBJECT_Set_Depth);
VANTOR_BUILTIN(F_OBJECT_Set_Sprite);
VANTOR_BUILTIN(F_OBJECT_Set_Solid);
VANTOR_BUILTIN(F_OBJECT_Set_Visible);
VANTOR_BUILTIN(F_OBJECT_Set_Persistent);
VANTOR_BUILTIN(F_OBJECT_Set_Mask);
VANTOR_BUILTIN(F_OBJECT_Set_Parent);
// Sets a flag for which the table has no matching getter, unlike solid, visible and persistent.
VANTOR_BUILTIN(F_OBJECT_Set_Collisions);
VANTOR_BUILTIN(F_OBJECT_Add);
VANTOR_BUILTIN(F_OBJECT_Delete);
VANTOR_BUILTIN(F_OBJECT_Event_Clear);
// Only prints a deprecation message; its row still asks for 4 arguments.
VANTOR_BUILTIN(F_OBJECT_Event_Add);

// resource_room_functions.cpp
VANTOR_BUILTIN(F_ROOM_Exists);
VANTOR_BUILTIN(F_ROOM_Name);
VANTOR_BUILTIN(F_ROOM_Set_Width);
VANTOR_BUILTIN(F_ROOM_Set_Height);
VANTOR_BUILTIN(F_ROOM_Set_Caption);
VANTOR_BUILTIN(F_ROOM_Set_Persistent);
VANTOR_BUILTIN(F_ROOM_Set_Code);
// Registered under both spellings, as the background colour call is.
VANTOR_BUILTIN(F_ROOM_Set_Background_Colour);
VANTOR_BUILTIN(F_ROOM_Set_Background);
// Version 1 only. The two viewport handlers below and the two camera handlers are its version 2
// counterparts.
VANTOR_BUILTIN(F_ROOM_Set_View);
VANTOR_BUILTIN(F_ROOM_Set_Viewport);
VANTOR_BUILTIN(F_ROOM_Get_Viewport);
VANTOR_BUILTIN(F_ROOM_Set_View_Enabled);
VANTOR_BUILTIN(F_ROOM_Add);
VANTOR_BUILTIN(F_ROOM_Duplicate);
VANTOR_BUILTIN(F_ROOM_Assign);
VANTOR_BUILTIN(F_ROOM_Instance_Add);
VANTOR_BUILTIN(F_ROOM_Instance_Clear);
VANTOR_BUILTIN(F_ROOM_Tile_Add);
VANTOR_BUILTIN(F_ROOM_Tile_Add_Ext);
VANTOR_BUILTIN(F_ROOM_Tile_Clear);
VANTOR_BUILTIN(F_ROOM_Get_Camera);
VANTOR_BUILTIN(F_ROOM_Set_Camera);

// resource_functions.cpp
VANTOR_BUILTIN(F_Asset_Get_Index);
// Gives the kind of an asset, where F_Asset_Get_Index gives its index.
VANTOR_BUILTIN(F_Asset_Get_Type);
// Does nothing, and stands behind the cache size names and sprite_get_tpe.
VANTOR_BUILTIN(F_Resource_Cache_Stub);
