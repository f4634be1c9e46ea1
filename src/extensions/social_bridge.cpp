/*
 * Turns plain C++ arguments into host values and forwards each operation to one extension class.
 * Operations without arguments go through CallForText; the others look up an invocation by
 * selector prefix and argument count, and call it only when one is found. The number given to the
 * lookup must equal the number of values passed to Invoke.
 */
#include "extensions/social_bridge.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "extensions/extension_bridge.h"
#include "host/log.h"

namespace {

constexpr const char* kClass = "FacebookExtension";

bool IsAscii(const char* text) {
  for (const char* c = text; *c; ++c) {
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and
    // pass as ASCII.
    if (static_cast<unsigned char>(*c) > 127) return false;
  }
  return true;
}

// A text object as the ASCII encoding makes it: none for a byte above 127.
SHostValue AsciiText(const char* text) {
  if (!text || !IsAscii(text)) return SHostValue::Text(nullptr, "@");
  return SHostValue::Text(text, "@");
}

// Unlike AsciiText, this lets bytes above 127 through and turns null into an empty text.
SHostValue Utf8Text(const char* text) { return SHostValue::Text(text ? text : "", "@"); }

SHostValue Integer(int64_t value, const char* code = "i") {
  SHostValue v;
  v.code = code;
  v.integer = value;
  return v;
}

SHostValue Dictionary(const SocialPairs& pairs) {
  SHostValue v;
  v.code = "@";
  v.dictionary = pairs;
  return v;
}

// A dictionary from an object and key list: an absent object ends the list.
SHostValue DictionaryFromList(const std::vector<std::pair<SHostValue, const char*>>& entries) {
  SocialPairs pairs;
  for (const auto& [object, key] : entries) {
    // Entries after the first absent one are lost, even when they have text: with a null message,
    // an invite carries its title but not its picture. The order of the list therefore matters.
    if (!object.hasText) break;
    pairs.emplace_back(key, object.text);
  }
  return Dictionary(pairs);
}

// Keeps the order given and turns a null entry into an empty text. With appendProfile, {"email"}
// becomes {"email", "public_profile"}; a list that already names it anywhere is left as it is.
SHostValue PermissionArray(const std::vector<const char*>& permissions, bool appendProfile) {
  SHostValue v;
  v.code = "@";
  bool hasProfile = false;
  for (const char* permission : permissions) {
    v.list.emplace_back(permission ? permission : "");
    if (v.list.back() == "public_profile") hasProfile = true;
  }
  if (appendProfile && !hasProfile) v.list.emplace_back("public_profile");
  return v;
}

// Only the text answer is kept; a numeric one in real is dropped.
std::optional<std::string> CallForText(const char* prefix) {
  double real = 0.0;
  ExtensionText text;
  CallExtensionMethod(kClass, prefix, -1, 0, nullptr, nullptr, nullptr, real, text);
  return text;
}

void CallForNothing(const char* prefix) { CallForText(prefix); }

std::string JsonText(const char* text) {
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    const unsigned char ch = static_cast<unsigned char>(*c);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += char(ch);
    } else if (ch < 0x20) {
      // Room for the six characters of the escape and the NUL.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", ch);
      out += escape;
    } else {
      out += char(ch);
    }
  }
  return out + "\"";
}

}  // namespace

// The application id is not passed on.
void Facebook_Init(const char*) { CallForNothing("FBinit"); }

void Facebook_Login(const std::vector<const char*>& permissions, int32_t loginType) {
  char line[64];
  std::snprintf(line, sizeof line, "FacebookLogin:%d", int(loginType));
  // Logged even when the class is absent and no login follows.
  Host_LogOutput(line);
  if (SExtensionInvocation invocation = FindExtensionInvocation(kClass, "login", 2))
    invocation.Invoke({PermissionArray(permissions, true), Integer(loginType)});
}

void Facebook_Logout() { CallForNothing("logout"); }
std::optional<std::string> Facebook_AccessToken() { return CallForText("accessToken"); }
std::optional<std::string> Facebook_UserId() { return CallForText("userId"); }

void Facebook_LoginStatus(char* buffer, size_t size) {
  std::optional<std::string> status = CallForText("loginStatus");
  if (!status || !buffer || size == 0) return;
  // One byte is kept for the NUL: a status of 10 characters in a buffer of 8 is cut to 7. The size
  // of 0 was turned away above, as size - 1 would wrap around.
  const size_t length = std::min(status->size(), size - 1);
  std::memcpy(buffer, status->data(), length);
  buffer[length] = 0;
}

void Facebook_ShowDialog(const char* dialogType, const SocialPairs& pairs, int32_t requestId) {
  if (SExtensionInvocation invocation = FindExtensionInvocation(kClass, "showDialog", 3))
    invocation.Invoke({AsciiText(dialogType), Dictionary(pairs), Integer(requestId)});
}

void Facebook_SendInvite(const char* title, const char* message, const char* picture, const char*,
                         int32_t requestId) {
  // An invite is a "showDialog" call with a fixed dialog type; the fourth argument is ignored.
  if (SExtensionInvocation invocation = FindExtensionInvocation(kClass, "showDialog", 3)) {
    SHostValue dictionary =
        DictionaryFromList({{AsciiText(title), "title"}, {AsciiText(message), "message"}, {AsciiText(picture), "picture"}});
    invocation.Invoke({AsciiText("apprequests"), dictionary, Integer(requestId)});
  }
}

void Facebook_GraphRequest(const char* path, const char* method, const SocialPairs& pairs, int32_t requestId) {
  // A path or method that is null or not ASCII does not stop the request; it is passed as an
  // absent text.
  if (SExtensionInvocation invocation = FindExtensionInvocation(kClass, "graphRequest", 4))
    invocation.Invoke({AsciiText(path), AsciiText(method), Dictionary(pairs), Integer(requestId)});
}

void Facebook_PostMessage(const char* name, const char* caption, const char* message, const char* picture,
                          const char* link, const char* actionName, const char* actionLink) {
  SExtensionInvocation invocation = FindExtensionInvocation(kClass, "graphRequest", 4);
  if (!invocation) return;
  // The name comes first, so without a usable name none of these five entries is sent; a missing
  // caption still leaves name and link.
  SHostValue dictionary = DictionaryFromList({{AsciiText(name), "name"},
                                              {AsciiText(link), "link"},
                                              {AsciiText(caption), "caption"},
                                              {AsciiText(message), "message"},
                                              {AsciiText(picture), "picture"}});
  const SHostValue action = AsciiText(actionName), actionTarget = AsciiText(actionLink);
  // The action needs both its name and its link, each non-empty and ASCII; otherwise the post goes
  // out without it.
  if (actionName && *actionName && actionLink && *actionLink && action.hasText && actionTarget.hasText) {
    // Added to the finished dictionary rather than the list, so an entry missing above does not
    // drop it. The value is JSON text: an array holding one object.
    dictionary.dictionary.emplace_back(
        "actions", "[{\"name\":" + JsonText(actionName) + ",\"link\":" + JsonText(actionLink) + "}]");
  }
  invocation.Invoke({AsciiText("me/feed"), AsciiText("POST"), dictionary, Integer(-1)});
}

bool Facebook_CheckPermission(const char* permission) {
  SExtensionInvocation invocation = FindExtensionInvocation(kClass, "checkPermission", 1);
  if (!invocation) return false;
  // Only the low byte of the answer counts as the truth value: 0x100 reads as false.
  return (invocation.Invoke({Utf8Text(permission)}).integer & 0xFF) != 0;
}

int32_t Facebook_RequestPermissions(const std::vector<const char*>& permissions, int32_t requestKind) {
  SExtensionInvocation invocation = FindExtensionInvocation(kClass, "requestPermissions", 2);
  if (!invocation) return 0;
  // The kind is narrowed to a signed byte to match its code "c", so 200 would arrive as -56. Here
  // "public_profile" is not appended.
  return int32_t(invocation.Invoke({PermissionArray(permissions, false), Integer(int8_t(requestKind), "c")}).integer);
}
