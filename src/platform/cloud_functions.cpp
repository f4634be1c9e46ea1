#include "platform/cloud_functions.h"

#include <cstring>
#include <vector>

#include "foundation/args.h"
#include "foundation/base64.h"
#include "foundation/value_helpers.h"

// base64_encode(text): the text's bytes in standard base64 with '=' padding.
VANTOR_BUILTIN(F_BASE64_Encode) {
  const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
  if (!text) text = "";
  const size_t length = std::strlen(text);
  std::vector<char> encoded((length + 2) / 3 * 4 + 1);
  Base64_Encode(text, int32_t(length), encoded.data());
  SValue_SetString(result, encoded.data());
}

// base64_decode(text): the decoded bytes as a text, up to the first zero byte;
// decoding stops at the first character outside the alphabet.
VANTOR_BUILTIN(F_BASE64_Decode) {
  const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
  if (!text) text = "";
  const size_t length = std::strlen(text);
  std::vector<uint8_t> decoded(length / 4 * 3 + 4);
  Base64_Decode(text, int32_t(decoded.size()), decoded.data(), true);
  SValue_SetString(result, reinterpret_cast<const char*>(decoded.data()));
}
