// The machine-model table: the screen density and the device kind (splash
// family) of a hardware model name. The host's model is uname's machine
// name, so an x86_64 host is kind 15 at 163 dots per inch.
#pragma once

#include <cstdint>

struct SDeviceModel {
  int32_t kind;
  int32_t dpi;
};

// The row of a model name (exact match); a model not in the table is kind 1,
// whose density then reads 326 (odd kinds 326, even kinds 163).
SDeviceModel DeviceModel_Lookup(const char* model);
// The host's model name ("x86_64", "aarch64", ...).
const char* DeviceModel_HostModel();
