// The drag-and-drop action built-ins: movement, instances, rooms, alarms and
// time lines (action_functions.cpp); messages, questions, score, lives and
// health (action_functions_game.cpp). Action_Register registers them.
#pragma once

#include "world/game_builtins.h"

// The names that do nothing.
GAME_BUILTIN(F_ACTION_Nothing);

// Movement and paths.
GAME_BUILTIN(F_ACTION_SetRelative);
GAME_BUILTIN(F_ACTION_Move);
GAME_BUILTIN(F_ACTION_SetMotion);
GAME_BUILTIN(F_ACTION_SetHSpeed);
GAME_BUILTIN(F_ACTION_SetVSpeed);
GAME_BUILTIN(F_ACTION_SetGravity);
GAME_BUILTIN(F_ACTION_SetFriction);
GAME_BUILTIN(F_ACTION_MovePoint);
GAME_BUILTIN(F_ACTION_MoveTo);
GAME_BUILTIN(F_ACTION_MoveStart);
GAME_BUILTIN(F_ACTION_MoveRandom);
GAME_BUILTIN(F_ACTION_Snap);
GAME_BUILTIN(F_ACTION_Wrap);
GAME_BUILTIN(F_ACTION_ReverseXDir);
GAME_BUILTIN(F_ACTION_ReverseYDir);
GAME_BUILTIN(F_ACTION_MoveContact);
GAME_BUILTIN(F_ACTION_Bounce);
GAME_BUILTIN(F_ACTION_Path);
GAME_BUILTIN(F_ACTION_PathEnd);
GAME_BUILTIN(F_ACTION_PathPosition);
GAME_BUILTIN(F_ACTION_PathSpeed);
GAME_BUILTIN(F_ACTION_LinearStep);
GAME_BUILTIN(F_ACTION_PotentialStep);

// Instances.
GAME_BUILTIN(F_ACTION_KillObject);
GAME_BUILTIN(F_ACTION_CreateObject);
GAME_BUILTIN(F_ACTION_CreateObjectMotion);
GAME_BUILTIN(F_ACTION_CreateObjectRandom);
GAME_BUILTIN(F_ACTION_ChangeObject);
GAME_BUILTIN(F_ACTION_KillPosition);
GAME_BUILTIN(F_ACTION_SetSprite);
GAME_BUILTIN(F_ACTION_SpriteSet);
GAME_BUILTIN(F_ACTION_SpriteTransform);
GAME_BUILTIN(F_ACTION_SpriteColour);

// Rooms and the game.
GAME_BUILTIN(F_ACTION_AnotherRoom);
GAME_BUILTIN(F_ACTION_CurrentRoom);
GAME_BUILTIN(F_ACTION_PreviousRoom);
GAME_BUILTIN(F_ACTION_NextRoom);
GAME_BUILTIN(F_ACTION_IfPreviousRoom);
GAME_BUILTIN(F_ACTION_IfNextRoom);
GAME_BUILTIN(F_ACTION_EndGame);
GAME_BUILTIN(F_ACTION_RestartGame);
GAME_BUILTIN(F_ACTION_SaveGame);
GAME_BUILTIN(F_ACTION_LoadGame);
GAME_BUILTIN(F_ACTION_Sleep);

// Alarms and time lines.
GAME_BUILTIN(F_ACTION_SetAlarm);
GAME_BUILTIN(F_ACTION_SetTimeline);
GAME_BUILTIN(F_ACTION_SetTimelinePosition);
GAME_BUILTIN(F_ACTION_SetTimelineSpeed);
GAME_BUILTIN(F_ACTION_TimelineSet);
GAME_BUILTIN(F_ACTION_TimelineStart);
GAME_BUILTIN(F_ACTION_TimelinePause);
GAME_BUILTIN(F_ACTION_TimelineStop);

// Messages and questions.
GAME_BUILTIN(F_ACTION_Message);
GAME_BUILTIN(F_ACTION_ShowInfo);
GAME_BUILTIN(F_ACTION_IfEmpty);
GAME_BUILTIN(F_ACTION_IfCollision);
GAME_BUILTIN(F_ACTION_If);
GAME_BUILTIN(F_ACTION_IfNumber);
GAME_BUILTIN(F_ACTION_IfObject);
GAME_BUILTIN(F_ACTION_IfQuestion);
GAME_BUILTIN(F_ACTION_IfDice);
GAME_BUILTIN(F_ACTION_IfMouse);
GAME_BUILTIN(F_ACTION_IfAligned);
GAME_BUILTIN(F_ACTION_ExecuteScript);
GAME_BUILTIN(F_ACTION_Inherited);
GAME_BUILTIN(F_ACTION_IfVariable);

// Score, lives and health.
GAME_BUILTIN(F_ACTION_SetScore);
GAME_BUILTIN(F_ACTION_IfScore);
GAME_BUILTIN(F_ACTION_DrawScore);
GAME_BUILTIN(F_ACTION_HighscoreShow);
GAME_BUILTIN(F_ACTION_HighscoreClear);
GAME_BUILTIN(F_ACTION_SetLife);
GAME_BUILTIN(F_ACTION_IfLife);
GAME_BUILTIN(F_ACTION_DrawLife);
GAME_BUILTIN(F_ACTION_DrawLifeImages);
GAME_BUILTIN(F_ACTION_SetHealth);
GAME_BUILTIN(F_ACTION_IfHealth);
GAME_BUILTIN(F_ACTION_DrawHealth);
GAME_BUILTIN(F_ACTION_SetCaption);
