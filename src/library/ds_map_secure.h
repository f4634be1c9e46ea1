// Secure map files: a ds_map's JSON text in base64 behind an 80-digit header
// derived from the device identifier, so that only this device reads it back.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"

// Writes the device identifier into out as a string value (its old contents
// released); the platform registers it. Unset, the identifier is empty.
using TDeviceIdHook = void (*)(SValue& out);
void DsMap_SetDeviceIdHook(TDeviceIdHook hook);
// The identifier this device had before it took the game's identity into
// account: files with its header still read back (they are written anew with
// the current one).
void DsMap_SetFormerDeviceIdHook(TDeviceIdHook hook);

// The 80 lower-case hex digits of this device's header (a new 81-byte text
// the caller frees with MemoryManager::Free).
char* DsMap_MakeSecureHeader();
// True when the first 80 characters of the text are this device's header
// (or its former one).
bool DsMap_CheckSecureHeader(const char* text);
// The whole secure text of a map (an empty object when the id names none).
std::string DsMap_SecureText(int32_t id);
// A new map from the secure text's bytes, or -1 (wrong header, not base64 of
// a JSON object).
int32_t DsMap_FromSecureBytes(const uint8_t* bytes, int64_t length);
