// Options the platform reads for other parts: the application's settings
// first, then the "iOS" section of the game's options INI.
#pragma once

#include <string>

class IniFile;

// The options INI of the running game (the runner's); unset or null: none.
using TOptionsIniHook = IniFile* (*)();
void IOS_SetOptionsIniHook(TOptionsIniHook hook);

// The option's text: the settings' value when it is not empty; else, when
// the options INI holds the key in its "iOS" section, that value without one
// enclosing pair of double quotes; else the settings' value (possibly empty).
// False when neither source has the key.
bool IOS_GetOption(const char* key, std::string& value);
