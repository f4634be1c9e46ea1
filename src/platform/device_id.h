// The device identifier service: a text that stays the same on one machine.
// Least body until the platform layer lands: the SHA-1 (hex) of
// /etc/machine-id, else of the host name.
#pragma once

#include "foundation/value.h"

// The device identifier as a string value (the value's old contents released).
void IOS_GetDeviceID(SValue& out);
// Replaces the identifier for this process (null: the machine's own again).
// Lets tests play a second device.
void IOS_SetDeviceIDOverride(const char* identifier);
