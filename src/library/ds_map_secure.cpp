/*
 * Saves a map as text bound to a device identifier and loads it back, through files or buffers.
 * Saving turns the map into JSON, encodes it as base64 and puts an 80-character header in front.
 * Loading recomputes the header from the current identifier, then from the former one if its hook
 * is set, and decodes the rest only after a match. The handlers at the end only move bytes; the
 * text format is built and parsed in DsMap_SecureText and DsMap_FromSecureBytes.
 */
#include "library/ds_map_secure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/args.h"
#include "foundation/base64.h"
#include "foundation/console.h"
#include "foundation/digest.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/ds_core.h"
#include "library/ds_map_functions.h"
#include "library/json_services.h"

namespace {

// Two SHA-1 digests of five 32-bit words each, at eight hex digits a word: 2 * 5 * 8 = 80.
constexpr int kHeaderLength = 80;

TDeviceIdHook DeviceId = nullptr;
TDeviceIdHook FormerDeviceId = nullptr;

// The length comes from the string's size, not from a search for NUL, so a NUL appended by the
// caller is hashed as well.
void Sha1Words(const std::string& bytes, uint32_t words[5]) {
  SHA1Context context;
  SHA1_Reset(&context);
  SHA1_Input(&context, bytes.data(), bytes.size());
  SHA1_Result(&context);
  for (int i = 0; i < 5; ++i) words[i] = context.intermediateHash[i];
}

}  // namespace

// The hook is called anew for each header, so a changed hook takes effect at the next save or
// load.
void DsMap_SetDeviceIdHook(TDeviceIdHook hook) { DeviceId = hook; }
void DsMap_SetFormerDeviceIdHook(TDeviceIdHook hook) { FormerDeviceId = hook; }

namespace {

// The identifier a hook gives; empty when unset or not a string.
std::string IdentifierFrom(TDeviceIdHook hook) {
  SValue idValue = SValue_MakeUndefined();
  if (hook) hook(idValue);
  std::string id = SValue_Kind(idValue) == VALUE_STRING && idValue.pRefString != nullptr &&
                           idValue.pRefString->m_pString != nullptr
                       ? idValue.pRefString->m_pString : "";
  // Has to follow the copy into id, since clearing may release the text that was copied.
  SValue_Clear(idValue);
  return id;
}

// The code: a character of the identifier at a position taken from its
// length, turned into a short decimal number and inserted there. Digest A
// covers the identifier with the code, digest B the code alone (each with
// its terminating NUL); their words alternate in the header.
char* HeaderFor(const std::string& id) {
  // The sum reduces to 3 modulo the size: a 10-character identifier gives 73 % 10 = 3, a
  // 2-character one 17 % 2 = 1. The empty case is split off to avoid a division by zero.
  const size_t position = id.empty() ? 0 : (id.size() * 7 + 3) % id.size();
  const unsigned char picked = id.empty() ? 'v' : static_cast<unsigned char>(id[position]);
  // The product wraps at 32 bits, then is shifted and cut to at most five digits. For 'A' (65) it
  // wraps to 739632625, the shift gives 5778379 and the code is "78379". Changing any step makes
  // existing files unreadable.
  const std::string code = std::to_string((unsigned(picked) * 2654435761u >> 7) % 100000u);
  std::string withCode = id;
  withCode.insert(position, code);
  uint32_t a[5], b[5];
  Sha1Words(withCode + std::string(1, '\0'), a);
  Sha1Words(code + std::string(1, '\0'), b);
  auto* header = static_cast<char*>(MemoryManager::Alloc(kHeaderLength + 1, kDataStructuresTag, __LINE__, true));
  for (int i = 0; i < 5; ++i) {
    // Each pair fills 16 characters, a[i] first. The NUL ending one piece is overwritten by the
    // next piece; the last lands at index 80, which is why 81 bytes are allocated.
    std::snprintf(header + 16 * i, 9, "%08x", a[i]);
    std::snprintf(header + 16 * i + 8, 9, "%08x", b[i]);
  }
  return header;
}

bool HeaderMatches(const char* text, const std::string& id) {
  char* header = HeaderFor(id);
  bool match = true;
  // Stops at the first difference. A NUL in the text counts as one, so a text shorter than the
  // header is not read past its end.
  for (int piece = 0; piece < 10 && match; ++piece)
    for (int i = 0; i < 8 && match; ++i) match = text[piece * 8 + i] != '\0' && text[piece * 8 + i] == header[piece * 8 + i];
  MemoryManager::Free(header);
  return match;
}

}  // namespace

char* DsMap_MakeSecureHeader() { return HeaderFor(IdentifierFrom(DeviceId)); }

bool DsMap_CheckSecureHeader(const char* text) {
  if (text == nullptr) return false;
  if (HeaderMatches(text, IdentifierFrom(DeviceId))) return true;
  // The hook is tested first because an unset hook yields the empty identifier, and a header made
  // from that would then be accepted too.
  return FormerDeviceId != nullptr && HeaderMatches(text, IdentifierFrom(FormerDeviceId));
}

std::string DsMap_SecureText(int32_t id) {
  std::string json;
  if (!DsMap_ToJson(id, json)) json = "{ }";
  const int64_t length = int64_t(json.size()) + 1;  // the terminating NUL is encoded too
  // Base64 turns each started group of three bytes into four characters. "{ }" with its NUL is 4
  // bytes, so 8 characters plus one for the terminator.
  std::string encoded(size_t((length + 2) / 3 * 4 + 1), '\0');
  Base64_Encode(json.c_str(), int32_t(length), encoded.data());
  encoded.resize(std::strlen(encoded.c_str()));
  char* header = DsMap_MakeSecureHeader();
  std::string text(header, kHeaderLength);
  MemoryManager::Free(header);
  return text + encoded;
}

int32_t DsMap_FromSecureBytes(const uint8_t* bytes, int64_t length) {
  if (bytes == nullptr || length < kHeaderLength) return -1;
  std::string headerText(reinterpret_cast<const char*>(bytes), kHeaderLength);
  if (!DsMap_CheckSecureHeader(headerText.c_str())) return -1;
  // Copied to gain a terminating NUL, which the incoming bytes need not have. A length of exactly
  // 80 gives an empty payload.
  std::string payload(reinterpret_cast<const char*>(bytes) + kHeaderLength, size_t(length - kHeaderLength));
  // Three bytes for every four characters, plus four spare: 8 characters give room for 10 bytes.
  // The product is computed in 64 bits and then checked, since the decoder takes an int32 size.
  const int64_t capacity = int64_t(payload.size()) * 3 / 4 + 4;
  if (capacity > INT32_MAX) return -1;
  std::string decoded(size_t(capacity), '\0');
  Base64_Decode(payload.c_str(), int32_t(capacity), reinterpret_cast<uint8_t*>(decoded.data()), true);
  return DsMap_FromJson(decoded.c_str(), -1);
}

VANTOR_BUILTIN(F_DS_Map_Secure_Save) {
  const int32_t id = Arg_GetInt32(args, 0);
  const char* name = Arg_GetString(args, 1);
  const std::string text = DsMap_SecureText(id);
  // 0, or -1 when the file was not written.
  const bool written = name != nullptr && LoadSave_WriteFile(name, text.data(), int64_t(text.size()));
  DS_SetResultReal(result, written ? 0 : -1);
}

VANTOR_BUILTIN(F_DS_Map_Secure_Load) {
  // Set first, so that each early return below reports failure.
  DS_SetResultReal(result, -1);
  const char* name = Arg_GetString(args, 0);
  if (name == nullptr || !LoadSave_SaveFileExists(name)) return;
  int64_t length = 0;
  uint8_t* bytes = LoadSave_ReadSaveFile(name, &length);
  if (bytes == nullptr) return;
  const int32_t id = DsMap_FromSecureBytes(bytes, length);
  MemoryManager::Free(bytes);
  DS_SetResultReal(result, id);
}

VANTOR_BUILTIN(F_DS_Map_Secure_Save_Buffer) {
  const int32_t id = Arg_GetInt32(args, 0);
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 1));
  const std::string text = DsMap_SecureText(id);
  if (buffer == nullptr) {
    Error_ShowRuntime("Illegal Buffer Index", false);
    return DS_SetResultReal(result, -1);
  }
  SValue value = SValue_MakeUndefined();
  // The text goes in as a string value, and the result is whatever the buffer's Write returns.
  SValue_InitString(value, text.c_str());
  DS_SetResultReal(result, buffer->Write(BUFFER_TEXT, value));
  SValue_Clear(value);
}

VANTOR_BUILTIN(F_DS_Map_Secure_Load_Buffer) {
  DS_SetResultReal(result, -1);
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (buffer == nullptr) return;
  char header[kHeaderLength + 1] = {};
  buffer->ReadBytes(header, 1, kHeaderLength);
  if (!DsMap_CheckSecureHeader(header)) return;
  // An upper limit taken from the buffer's whole size: 100 bytes leave 20. The text is later
  // trimmed to the count ReadBytes reports, with a negative count taken as zero.
  const int64_t left = std::max<int64_t>(0, int64_t(buffer->m_Size) - kHeaderLength);
  std::string bytes(header, kHeaderLength);
  bytes.resize(size_t(kHeaderLength + left));
  const int32_t got = buffer->ReadBytes(bytes.data() + kHeaderLength, 1, int32_t(left));
  bytes.resize(size_t(kHeaderLength + std::max(got, 0)));
  DS_SetResultReal(result, DsMap_FromSecureBytes(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size())));
}
