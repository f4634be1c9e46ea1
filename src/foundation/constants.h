// The script constants: built-in constants and the game's option constants.
#pragma once

// Defines the built-in constants.
void Code_Constant_Init();
void Code_Constant_Free();
// Defines the option constants of the options chunk as script constants;
// false on the first invalid name.
bool Code_Constant_Prepare();
