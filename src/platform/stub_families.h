// The other platforms' service names (Steam, Windows 8 and Windows Phone, the
// consoles, matchmaking, video), each registered on a fixed neutral answer.
#pragma once

// The Steam family (after the shader area).
void InitSteamFunctions();
// The Windows 8 family (last of the device services).
void InitWin8Functions();
// The Windows Phone family and the names of the generic stub (-1), which the
// device services register among their own.
void StubFamilies_RegisterDeviceStubs();
