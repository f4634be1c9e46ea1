/*
 * Turns a hardware model name into a device kind and a screen density by searching a fixed table,
 * and supplies the host's own model name from uname for such a lookup. The table is constant, and
 * the host name is read once and then kept.
 */
#include "platform/device_model.h"

#include <sys/utsname.h>

#include <cstring>
#include <string>

namespace {

// The density comes before the kind here, while SDeviceModel has them the other way round;
// DeviceModel_Lookup swaps them.
struct SModelRow {
  const char* model;
  int32_t dpi;
  int32_t kind;
};

// The kinds run from 0 to 15. A kind does not fix the density: kind 2 has rows with 132 and 163,
// kind 3 rows with 264 and 326. The first matching row wins, so a name should appear once.
const SModelRow kModels[] = {
    {"iPhone1,1", 163, 0},   {"iPhone1,2", 163, 0},   {"iPhone2,1", 163, 0},   {"iPod1,1", 163, 0},
    {"iPod2,1", 163, 0},     {"iPod3,1", 163, 0},     {"iPhone3,1", 326, 1},   {"iPhone3,2", 326, 1},
    {"iPhone3,3", 326, 1},   {"iPhone4,1", 326, 1},   {"iPod4,1", 326, 1},     {"iPod5,1", 326, 1},
    {"iPad1,1", 132, 2},     {"iPad2,1", 132, 2},     {"iPad2,2", 132, 2},     {"iPad2,3", 132, 2},
    {"iPad2,4", 132, 2},     {"iPad2,5", 163, 2},     {"iPad2,6", 163, 2},     {"iPad2,7", 163, 2},
    {"AppleTV2,1", 163, 2},  {"AppleTV3,1", 163, 2},  {"AppleTV3,2", 163, 2},  {"AppleTV5,3", 163, 2},
    {"iPad3,1", 264, 3},     {"iPad3,2", 264, 3},     {"iPad3,3", 264, 3},     {"iPad3,4", 264, 3},
    {"iPad3,5", 264, 3},     {"iPad3,6", 264, 3},     {"iPad4,1", 264, 3},     {"iPad4,2", 264, 3},
    {"iPad4,3", 264, 3},     {"iPad4,4", 264, 3},     {"iPad4,5", 264, 3},     {"iPad4,6", 264, 3},
    {"iPad4,7", 264, 3},     {"iPad4,8", 264, 3},     {"iPad4,9", 264, 3},     {"iPad5,3", 264, 3},
    {"iPad5,4", 264, 3},     {"iPad6,3", 264, 3},     {"iPad6,4", 264, 3},     {"iPad6,7", 264, 3},
    {"iPad6,8", 264, 3},     {"iPad6,11", 264, 3},    {"iPad6,12", 264, 3},    {"iPad7,1", 264, 3},
    {"iPad7,2", 264, 3},     {"iPad7,3", 264, 3},     {"iPad7,4", 264, 3},     {"iPad5,1", 326, 3},
    {"iPad5,2", 326, 3},     {"iPhone5,1", 326, 4},   {"iPhone5,2", 326, 4},   {"iPhone5,3", 326, 4},
    {"iPhone5,4", 326, 4},   {"iPhone6,1", 326, 4},   {"iPhone6,2", 326, 4},   {"iPhone7,2", 401, 5},
    {"iPhone7,1", 401, 6},   {"iPhone8,1", 326, 7},   {"iPhone8,2", 401, 8},   {"iPhone9,1", 326, 9},
    {"iPhone9,3", 326, 9},   {"iPhone9,2", 401, 10},  {"iPhone9,4", 401, 10},  {"iPhone10,1", 326, 11},
    {"iPhone10,4", 326, 11}, {"iPhone10,2", 401, 12}, {"iPhone10,5", 401, 12}, {"iPhone8,4", 326, 13},
    {"iPhone10,3", 458, 14}, {"iPhone10,6", 458, 14}, {"i386", 163, 15},       {"x86_64", 163, 15},
};
// Catches a row lost or added by accident; change the number together with the table.
static_assert(sizeof kModels / sizeof kModels[0] == 76);

}  // namespace

SDeviceModel DeviceModel_Lookup(const char* model) {
  // A null name skips the search and gets the default too. "iPhone9,3" gives kind 9 at 326, while
  // "aarch64" has no row and gives kind 1 at 326.
  if (model != nullptr)
    for (const SModelRow& row : kModels)
      if (std::strcmp(row.model, model) == 0) return {row.kind, row.dpi};
  return {1, 326};
}

const char* DeviceModel_HostModel() {
  // Filled on the first call, which C++ makes safe between threads. Being static, it keeps the
  // returned pointer valid after the call.
  static const std::string model = [] {
    utsname name{};
    // A failed uname leaves the name empty, which DeviceModel_Lookup answers with its default row.
    return uname(&name) == 0 ? std::string(name.machine) : std::string();
  }();
  return model.c_str();
}
