// The files beside the game data file: options.ini and the debug side file.
#pragma once

#include <cstdint>
#include <string>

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
extern int64_t Options_SplashTime;   // microseconds
extern int32_t Options_TextureScale; // 2: images are halved

// Reads options.ini beside the game file (step of RunnerLoadGame).
void ReadOptionsFile(const std::string& gamePath);
void ReadOptionsIni(IniFile* options);
void ReadIosOptions(IniFile* options);
void CopyOrientationOptions(IniFile* destination, IniFile* source);

// The debug side file (the game file with the extension ".ztdebug"). The
// pointers are to each chunk's data after its first u32; the counts are the
// number of u32 entries there. Entries are offsets into the side file, to be
// checked against DebugSide_Size by their readers.
extern uint8_t* DebugSide_Data;
extern uint32_t DebugSide_Size;
extern const uint8_t* DebugSide_LineTables;
extern uint32_t DebugSide_LineTableCount;
extern const uint8_t* DebugSide_Instances;
extern uint32_t DebugSide_InstanceCount;
extern const uint8_t* DebugSide_Sources;
extern uint32_t DebugSide_SourceCount;

void ReadDebugSideFile(const std::string& gamePath);
void FreeDebugSideFile();

// Back ends of the splash built-ins: nothing to show on this platform.
int32_t Runner_ShowVideo(const char* file, bool loop);
int32_t Runner_ShowImage(const char* file);
int32_t Runner_ShowText(const char* text);
