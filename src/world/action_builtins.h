// The drag-and-drop action built-ins: movement, instances, rooms, alarms and
// time lines (action_functions.cpp); messages, questions, score, lives and
// health (action_functions_game.cpp). Action_Register registers them.
#pragma once

#include <string>

#include "world/game_builtins.h"

// The text form of a value with every "#" turned into a line break.
std::string Action_Text(const SValue& value);

// The names that do nothing.
VANTOR_BUILTIN(F_ACTION_Nothing);

// Movement and paths.
VANTOR_BUILTIN(F_ACTION_SetRelative);
VANTOR_BUILTIN(F_ACTION_Move);
VANTOR_BUILTIN(F_ACTION_SetMotion);
VANTOR_BUILTIN(F_ACTION_SetHSpeed);
VANTOR_BUILTIN(F_ACTION_SetVSpeed);
VANTOR_BUILTIN(F_ACTION_SetGravity);
VANTOR_BUILTIN(F_ACTION_SetFriction);
VANTOR_BUILTIN(F_ACTION_MovePoint);
VANTOR_BUILTIN(F_ACTION_MoveTo);
VANTOR_BUILTIN(F_ACTION_MoveStart);
VANTOR_BUILTIN(F_ACTION_MoveRandom);
VANTOR_BUILTIN(F_ACTION_Snap);
VANTOR_BUILTIN(F_ACTION_Wrap);
VANTOR_BUILTIN(F_ACTION_ReverseXDir);
VANTOR_BUILTIN(F_ACTION_ReverseYDir);
VANTOR_BUILTIN(F_ACTION_MoveContact);
VANTOR_BUILTIN(F_ACTION_Bounce);
VANTOR_BUILTIN(F_ACTION_Path);
VANTOR_BUILTIN(F_ACTION_PathEnd);
VANTOR_BUILTIN(F_ACTION_PathPosition);
VANTOR_BUILTIN(F_ACTION_PathSpeed);
VANTOR_BUILTIN(F_ACTION_LinearStep);
VANTOR_BUILTIN(F_ACTION_PotentialStep);

// Instances.
VANTOR_BUILTIN(F_ACTION_KillObject);
VANTOR_BUILTIN(F_ACTION_CreateObject);
VANTOR_BUILTIN(F_ACTION_CreateObjectMotion);
VANTOR_BUILTIN(F_ACTION_CreateObjectRandom);
VANTOR_BUILTIN(F_ACTION_ChangeObject);
VANTOR_BUILTIN(F_ACTION_KillPosition);
VANTOR_BUILTIN(F_ACTION_SetSprite);
VANTOR_BUILTIN(F_ACTION_SpriteSet);
VANTOR_BUILTIN(F_ACTION_SpriteTransform);
VANTOR_BUILTIN(F_ACTION_SpriteColour);

// Rooms and the game.
VANTOR_BUILTIN(F_ACTION_AnotherRoom);
VANTOR_BUILTIN(F_ACTION_CurrentRoom);
VANTOR_BUILTIN(F_ACTION_PreviousRoom);
VANTOR_BUILTIN(F_ACTION_NextRoom);
VANTOR_BUILTIN(F_ACTION_IfPreviousRoom);
VANTOR_BUILTIN(F_ACTION_IfNextRoom);
VANTOR_BUILTIN(F_ACTION_EndGame);
VANTOR_BUILTIN(F_ACTION_RestartGame);
VANTOR_BUILTIN(F_ACTION_SaveGame);
VANTOR_BUILTIN(F_ACTION_LoadGame);
VANTOR_BUILTIN(F_ACTION_Sleep);

// Alarms and time lines.
VANTOR_BUILTIN(F_ACTION_SetAlarm);
VANTOR_BUILTIN(F_ACTION_SetTimeline);
VANTOR_BUILTIN(F_ACTION_SetTimelinePosition);
VANTOR_BUILTIN(F_ACTION_SetTimelineSpeed);
VANTOR_BUILTIN(F_ACTION_TimelineSet);
VANTOR_BUILTIN(F_ACTION_TimelineStart);
VANTOR_BUILTIN(F_ACTION_TimelinePause);
VANTOR_BUILTIN(F_ACTION_TimelineStop);

// Messages and questions.
VANTOR_BUILTIN(F_ACTION_Message);
VANTOR_BUILTIN(F_ACTION_ShowInfo);
VANTOR_BUILTIN(F_ACTION_IfEmpty);
VANTOR_BUILTIN(F_ACTION_IfCollision);
VANTOR_BUILTIN(F_ACTION_If);
VANTOR_BUILTIN(F_ACTION_IfNumber);
VANTOR_BUILTIN(F_ACTION_IfObject);
VANTOR_BUILTIN(F_ACTION_IfQuestion);
VANTOR_BUILTIN(F_ACTION_IfDice);
VANTOR_BUILTIN(F_ACTION_IfMouse);
VANTOR_BUILTIN(F_ACTION_IfAligned);
VANTOR_BUILTIN(F_ACTION_ExecuteScript);
VANTOR_BUILTIN(F_ACTION_Inherited);
VANTOR_BUILTIN(F_ACTION_IfVariable);

// Score, lives and health.
VANTOR_BUILTIN(F_ACTION_SetScore);
VANTOR_BUILTIN(F_ACTION_IfScore);
VANTOR_BUILTIN(F_ACTION_DrawScore);
VANTOR_BUILTIN(F_ACTION_HighscoreShow);
VANTOR_BUILTIN(F_ACTION_HighscoreClear);
VANTOR_BUILTIN(F_ACTION_SetLife);
VANTOR_BUILTIN(F_ACTION_IfLife);
VANTOR_BUILTIN(F_ACTION_DrawLife);
VANTOR_BUILTIN(F_ACTION_DrawLifeImages);
VANTOR_BUILTIN(F_ACTION_SetHealth);
VANTOR_BUILTIN(F_ACTION_IfHealth);
VANTOR_BUILTIN(F_ACTION_DrawHealth);
VANTOR_BUILTIN(F_ACTION_SetCaption);

// The drawing, particle, sound and effect actions (action_functions_media.cpp),
// registered after the others.
void Action_RegisterMedia();
