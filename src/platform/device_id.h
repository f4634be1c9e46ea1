// The device identifier service: a text that stays the same for one game on
// one machine and never shows the machine's own id. It is the SHA-1 (hex) of
// /etc/machine-id (else the host name) together with the game's identity
// (its save key), so two games on one machine get different identifiers.
#pragma once

#include <string>

#include "foundation/value.h"

// The game's identity (the runner sets it from the general header; empty
// until a game is loaded).
void IOS_SetGameIdentity(const std::string& identity);
// The identifier as text.
std::string IOS_GetDeviceIdentifier();
// The identifier as a string value (the value's old contents released).
void IOS_GetDeviceID(SValue& out);
// The identifier of earlier versions, the machine's alone (secure files
// written then still read back).
void IOS_GetFormerDeviceID(SValue& out);
// Replaces the identifier for this process (null: the machine's own again).
// Lets tests play a second device.
void IOS_SetDeviceIDOverride(const char* identifier);
