/*
 * Builds the device identifier by hashing the machine's identity, with or without the game's,
 * unless an override is set. The runner sets the game identity first, because an identifier asked
 * for earlier is made with an empty one. Nothing is cached: each request without an override reads
 * the machine identity again.
 */
#include "platform/device_id.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/digest.h"
#include "foundation/threads.h"

namespace {

// Guards the three variables below.
Mutex g_deviceMutex("DeviceIdMutex");
std::string g_override;
std::string g_gameIdentity;
bool g_hasOverride = false;

std::string Sha1Hex(const std::string& text) {
  SHA1Context context;
  SHA1_Reset(&context);
  SHA1_Input(&context, text.data(), text.size());
  SHA1_Result(&context);
  char hex[41];
  for (int i = 0; i < 5; ++i) std::snprintf(hex + 8 * i, 9, "%08x", context.intermediateHash[i]);
  return std::string(hex, 40);
}

// Falls from the machine id to the host name and then to a fixed text. The prefixes keep a machine
// id and a host name of equal spelling from giving the same hash.
std::string MachineIdentity() {
  std::ifstream file("/etc/machine-id");
  std::string id;
  if (file) std::getline(file, id);
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
  if (!id.empty()) return "machine-id:" + id;
  // Zeroed, with the last byte held back from gethostname, so that a name filling the buffer still
  // ends in a zero.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') return std::string("host:") + host;
  return "unknown-device";
}

}  // namespace

void IOS_SetGameIdentity(const std::string& identity) {
  MutexLock lock(g_deviceMutex);
  g_gameIdentity = identity;
}

std::string IOS_GetDeviceIdentifier() {
  MutexLock lock(g_deviceMutex);
  if (g_hasOverride) return g_override;
  // With an empty game identity the "\ngame:" part is still hashed, so the result differs from the
  // former identifier.
  return Sha1Hex(MachineIdentity() + "\ngame:" + g_gameIdentity);
}

void IOS_GetFormerDeviceID(SValue& out) {
  std::string identifier;
  {
    MutexLock lock(g_deviceMutex);
    identifier = g_hasOverride ? g_override : Sha1Hex(MachineIdentity());
  }
  SValue_Clear(out);
  SValue_InitString(out, identifier.c_str());
}

void IOS_GetDeviceID(SValue& out) {
  // IOS_GetDeviceIdentifier takes the mutex itself, so no lock is held around this call.
  const std::string identifier = IOS_GetDeviceIdentifier();
  SValue_Clear(out);
  SValue_InitString(out, identifier.c_str());
}

void IOS_SetDeviceIDOverride(const char* identifier) {
  MutexLock lock(g_deviceMutex);
  // The flag is kept apart from the text, so that an empty override still counts as one.
  g_hasOverride = identifier != nullptr;
  g_override = identifier != nullptr ? identifier : "";
}
