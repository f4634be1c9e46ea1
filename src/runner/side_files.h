// The files beside the game data file: options.ini and the debug side file.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/game_file.h"

class IniFile;

// The options object, kept for the whole process.
extern IniFile* Options_Ini;
// Settings read from section "iOS".
extern std::string Options_FacebookId;
extern bool Options_OrientLandscape;
extern bool Options_OrientLandscapeFlipped;
extern bool Options_OrientPortrait;
extern bool Options_OrientPortraitFlipped;
extern std::string Options_DebugHost;
extern int32_t Options_DebugPort;
// "debugBind": the address the debug server listens on (127.0.0.1 when empty).
extern std::string Options_DebugBindHost;
// "debugLogin": the IDE's two login words, as two numbers (0x for hex) apart by a comma.
extern std::string Options_DebugLogin;
extern int64_t Options_SplashTime;   // microseconds
extern int32_t Options_TextureScale; // 2: images are halved

// Reads options.ini beside the game file (step of RunnerLoadGame).
void ReadOptionsFile(const std::string& gamePath);
void ReadOptionsIni(IniFile* options);
void ReadIosOptions(IniFile* options);
void CopyOrientationOptions(IniFile* destination, IniFile* source);

// Reads the debug side file (the game file with the extension ".ztdebug")
// into the DebugSide_ globals of the game-file view; frees it again. The
// file named like the game file is read first (MyGame.ztdebug for
// MyGame.ios), then the bundle's lower-cased name (mygame.ztdebug), but not
// when mygame.ios is another game beside it.
void ReadDebugSideFile(const std::string& gamePath);
void FreeDebugSideFile();

// Back ends of the splash built-ins: nothing to show on this platform.
int32_t Runner_ShowVideo(const char* file, bool loop);
int32_t Runner_ShowImage(const char* file);
int32_t Runner_ShowText(const char* text);
