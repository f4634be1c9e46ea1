/*
 * Connects drawing to the layers below it in a single call. It binds the drawing variable, lets
 * skeleton sprites register their own hooks, supplies find, count and name functions for sprites,
 * backgrounds and fonts, and turns achievement pictures into sprites.
 */
#include "drawing/drawing_hooks.h"

#include "drawing/background.h"
#include "drawing/drawing_services.h"
#include "drawing/drawing_variables.h"
#include "drawing/font.h"
#include "drawing/skeleton_sprite.h"
#include "drawing/sprite.h"
#include "foundation/resource_names.h"
#include "platform/achievements.h"

void Drawing_RegisterHooks() {
  DrawingVariables_Bind();
  SkeletonSprite_RegisterHooks();
  Resource_Register(RESOURCE_SPRITE, {Sprite_Find, Sprite_Count, Sprite_GetName});
  Resource_Register(RESOURCE_BACKGROUND, {Background_Find, Background_Count, Background_GetName});
  Resource_Register(RESOURCE_FONT, {Font_Find, Font_Count, Font_GetName});
  // A player's photo from the game service: one frame at the origin.
  Achievement_SetPictureHook([](const uint8_t* rgba, int32_t width, int32_t height) {
    return Sprite_AddFromPixels(rgba, width, height, 1, false, false, 0, 0);
  });
}
