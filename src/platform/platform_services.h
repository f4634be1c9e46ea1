// Services of the platform layer that the runner calls (least bodies until it lands).
#pragma once

#include <cstdint>

void IO_Init();
void IO_End();
void InitInteractionFunctions();
void InitGamepadFunctions();
void InitSteamFunctions();
void InitPushFunctions();
void InitZantheFunctions();
void InitWin8Functions();
void Zanthe_End();
void IOS_SetPowerSave(int32_t on);
int32_t IOS_GetDeviceKind();
void IOS_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped);
void IOS_RequestOrientationUpdate();
void IOS_GameFileHook();
void SetupPushNotifications();
// Hands the constant table the platform's own script constants, selected
// after the built-in ones at each run's start.
void Zanthe_RegisterConstants();
