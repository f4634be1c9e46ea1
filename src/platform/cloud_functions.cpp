/*
 * Encodes and decodes base64, hashes texts and files with MD5 or SHA-1, and answers the cloud
 * calls with a request number without sending anything. Each built-in reads its script arguments
 * and writes its answer into result. The digest built-ins go through Digest_OfText or
 * Digest_OfFile, which feed bytes to an SDigester and take back its hexadecimal text. Nothing is
 * kept here between calls.
 */
#include "platform/cloud_functions.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/async_requests.h"
#include "foundation/base64.h"
#include "foundation/console.h"
#include "foundation/digest.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/value_helpers.h"
#include "library/builtin_handler.h"

// base64_encode(text): the text's bytes in standard base64 with '=' padding.
VANTOR_BUILTIN(F_BASE64_Encode) {
  const char* text = Arg_TextAt(args, argc, 0);
  const size_t length = std::strlen(text);
  // Each started group of three bytes becomes four characters, and one more byte holds the
  // terminator: 4 bytes of text need (4 + 2) / 3 * 4 + 1 = 9.
  std::vector<char> encoded((length + 2) / 3 * 4 + 1);
  Base64_Encode(text, int32_t(length), encoded.data());
  SValue_SetString(result, encoded.data());
}

// base64_decode(text): the decoded bytes as a text, up to the first zero byte;
// decoding stops at the first character outside the alphabet.
VANTOR_BUILTIN(F_BASE64_Decode) {
  const char* text = Arg_TextAt(args, argc, 0);
  const size_t length = std::strlen(text);
  // Four characters decode to three bytes, and the 4 spare bytes cover an unfinished group. The
  // vector starts zeroed, so what follows the decoded bytes ends the text: 8 characters give at
  // most 6 bytes in a buffer of 10.
  std::vector<uint8_t> decoded(length / 4 * 3 + 4);
  Base64_Decode(text, int32_t(decoded.size()), decoded.data(), true);
  SValue_SetString(result, reinterpret_cast<const char*>(decoded.data()));
}

namespace {

// The 16-bit units of a text: each character as one unit, a character past
// 16 bits as its two UTF-16 surrogates; bytes that do not form a character
// count one unit each.
std::vector<uint8_t> UnicodeUnits(const char* text) {
  std::vector<uint8_t> bytes;
  auto put = [&bytes](uint32_t unit) {
    bytes.push_back(uint8_t(unit & 0xFF));
    bytes.push_back(uint8_t(unit >> 8));
  };
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p != 0) {
    uint32_t code = *p;
    int extra = 0;
    // The lead byte tells how many continuation bytes follow and is stripped to its payload bits.
    // C3 A9 has one: 0x03 shifted by six, joined with 0x29, gives 0xE9. ASCII, a stray 80 to BF
    // and F8 upwards take none and stand for themselves.
    if (code >= 0xF0 && code < 0xF8) extra = 3, code &= 0x07;
    else if (code >= 0xE0) extra = code < 0xF0 ? 2 : 0, code = extra ? (code & 0x0F) : code;
    else if (code >= 0xC0) extra = 1, code &= 0x1F;
    // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
    // text stops the loop there and nothing past the end is read.
    int taken = 0;
    while (taken < extra && (p[1 + taken] & 0xC0) == 0x80) code = (code << 6) | (p[1 + taken++] & 0x3F);
    if (taken < extra) code = *p, taken = 0;  // broken sequence: the lead byte alone
    p += 1 + taken;
    if (code > 0xFFFF) {
      // The 20 bits left after the subtraction are split ten and ten: 0x1F600 becomes 0xF600,
      // which gives the units D83D and DE00.
      code -= 0x10000;
      put(0xD800 | (code >> 10));
      put(0xDC00 | (code & 0x3FF));
    } else {
      put(code);
    }
  }
  return bytes;
}

std::string HexOf(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) text += kDigits[bytes[i] >> 4], text += kDigits[bytes[i] & 15];
  return text;
}

// Puts both hashes behind one interface. Only the context chosen at construction is initialised,
// so sha1 must not change afterwards. Text finishes that context: call it once, after the last
// Add.
struct SDigester {
  bool sha1;
  MD5Context md5;
  SHA1Context sha;
  explicit SDigester(bool isSha1) : sha1(isSha1) { sha1 ? SHA1_Reset(&sha) : MD5_Init(&md5); }
  void Add(const void* bytes, size_t length) {
    sha1 ? SHA1_Input(&sha, bytes, length) : MD5_Update(&md5, bytes, length);
  }
  std::string Text() {
    if (!sha1) {
      MD5_Final(&md5);
      return HexOf(md5.digest, 16);
    }
    SHA1_Result(&sha);
    // Five words of eight digits and a terminator. Each snprintf ends its piece with a zero that
    // the next piece overwrites, and %08x keeps leading zeros, so 0xAB prints as 000000ab.
    char text[41];
    for (int i = 0; i < 5; ++i) std::snprintf(text + i * 8, 9, "%08x", sha.intermediateHash[i]);
    return text;
  }
};

std::string DigestOfBytes(bool sha1, const void* bytes, size_t length) {
  SDigester digester(sha1);
  digester.Add(bytes, length);
  return digester.Text();
}

}  // namespace

std::string Digest_OfText(bool sha1, const char* text, bool unicode) {
  // A null text hashes like an empty one, which still has a digest.
  if (text == nullptr) text = "";
  if (!unicode) return DigestOfBytes(sha1, text, std::strlen(text));
  std::vector<uint8_t> units = UnicodeUnits(text);
  // The units contain zero bytes ("A" is 41 00), so the length must come from the vector and not
  // from strlen.
  return DigestOfBytes(sha1, units.data(), units.size());
}

std::optional<std::string> Digest_OfFile(bool sha1, const char* name) {
  // A null name and a file that cannot be opened both give no value, which keeps them apart from
  // an empty file, whose digest is a normal text.
  if (name == nullptr) return std::nullopt;
  const std::string path = LoadSave_FindRegularFile(name);
  FILE* file = path.empty() ? nullptr : LoadSave_OpenRegular(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  SDigester digester(sha1);
  uint8_t block[2048];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) digester.Add(block, got);
  std::fclose(file);
  return digester.Text();
}

namespace {

// The cloud calls' common checks: exactly two arguments, not both non-strings.
bool CloudArgsAccepted(int argc, SValue* args) {
  if (argc != 2) {
    Error_ShowRuntime("Illegal argument count", false);
    return false;
  }
  // One string among the two is enough, in either position.
  if (SValue_Kind(args[0]) != VALUE_STRING && SValue_Kind(args[1]) != VALUE_STRING) {
    Error_ShowRuntime("Illegal argument type", false);
    return false;
  }
  return true;
}

}  // namespace

// The cloud back end has no service here: every call answers the request id
// read before it, and no event ever follows.
VANTOR_BUILTIN(F_Cloud_FileSave) {
  // Set first, so that rejected arguments and an unreadable file both leave 0 as the answer.
  SValue_SetReal(result, 0.0);
  if (!CloudArgsAccepted(argc, args)) return;
  const char* name = Arg_GetString(args, 0);
  if (name == nullptr) name = "";
  int32_t id = HttpRequest_PeekNextId();
  int64_t length = 0;
  // The file is read only to learn whether it can be; its bytes are released at once and go
  // nowhere.
  uint8_t* bytes = LoadSave_ReadFoundFile(name, &length);
  if (bytes == nullptr) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  MemoryManager::Free(bytes);
  SValue_SetReal(result, id);
}

VANTOR_BUILTIN(F_Cloud_StringSave) {
  SValue_SetReal(result, 0.0);
  if (!CloudArgsAccepted(argc, args)) return;
  // The arguments are checked for count and kind, but their contents are not read.
  SValue_SetReal(result, HttpRequest_PeekNextId());
}

VANTOR_BUILTIN(F_Cloud_Synchronise) { SValue_SetReal(result, HttpRequest_PeekNextId()); }

VANTOR_BUILTIN(F_MD5_StringUTF8) { Builtin_SetText(result, Digest_OfText(false, Arg_TextAt(args, argc, 0), false)); }
VANTOR_BUILTIN(F_MD5_StringUnicode) { Builtin_SetText(result, Digest_OfText(false, Arg_TextAt(args, argc, 0), true)); }
// A file that cannot be found becomes an empty text, so a script can tell it from a digest, which
// has 32 characters for MD5 and 40 for SHA-1.
VANTOR_BUILTIN(F_MD5_File) { Builtin_SetText(result, Digest_OfFile(false, Arg_TextAt(args, argc, 0)).value_or("")); }
VANTOR_BUILTIN(F_SHA1_StringUTF8) { Builtin_SetText(result, Digest_OfText(true, Arg_TextAt(args, argc, 0), false)); }
VANTOR_BUILTIN(F_SHA1_StringUnicode) { Builtin_SetText(result, Digest_OfText(true, Arg_TextAt(args, argc, 0), true)); }
VANTOR_BUILTIN(F_SHA1_File) { Builtin_SetText(result, Digest_OfFile(true, Arg_TextAt(args, argc, 0)).value_or("")); }
