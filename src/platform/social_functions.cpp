/*
 * Unpacks script arguments into C++ strings, pair lists and pointer arrays, hands them to the
 * social bridge, and writes a number or a text into the built-in's result. Two converters do the
 * shared work: one walks a map into pairs, the other walks a list into text pointers. Both look
 * their container up by id at each call, so no container is remembered between calls. The
 * application id is the one piece of state here, and it is read when the init built-in runs, so it
 * has to be set before then.
 */
#include "platform/social_functions.h"

#include <cstring>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/value.h"
#include "library/ds_list.h"
#include "library/ds_map.h"

std::string Social_AppId;

namespace {

// The length scan stops at 255 bytes, so a longer text is cut there by bytes and a multi-byte
// UTF-8 character may be split at the end.
std::string Clip(const char* text) { return std::string(text, strnlen(text, 255)); }

// Null stands for "not a string": the map walk ends on such a key, while a list keeps the null in
// its place. The pointer leads into the value's own string and is not a copy.
const char* StringOf(const SValue& value) {
  return SValue_Kind(value) == VALUE_STRING && value.pRefString != nullptr ? value.pRefString->m_pString : nullptr;
}

}  // namespace

SocialPairs Social_MapPairs(int32_t mapId) {
  SocialPairs pairs;
  if (mapId < 0) return pairs;
  CDsMap* map = DsMap_Get(mapId);
  SDsMapEntry* entry = map ? map->FindFirst() : nullptr;
  if (entry == nullptr || StringOf(entry->key) == nullptr) {
    DebugConsole->Output("ds_map %d find first failed %s\n", mapId, "");
    return pairs;
  }
  // The walk ends at the first key that is not a string, so string keys behind it are left out
  // too: keys met in the order "a", 5, "b" give just the pair of "a". A value that is not a string
  // does not end it and becomes an empty text.
  while (entry != nullptr && StringOf(entry->key) != nullptr) {
    const char* value = StringOf(entry->value);
    pairs.emplace_back(Clip(StringOf(entry->key)), value ? Clip(value) : std::string());
    DebugConsole->Output("Found key-value pair %s-%s\n", pairs.back().first.c_str(), pairs.back().second.c_str());
    entry = map->FindNext(entry->key);
  }
  return pairs;
}

// The result has one element for each list entry, so positions match the list. A negative or
// unknown id gives an empty vector.
std::vector<const char*> Social_ListPermissions(int32_t listId) {
  std::vector<const char*> permissions;
  CDsList* list = listId >= 0 ? DsList_Get(listId) : nullptr;
  if (list == nullptr) return permissions;
  for (int32_t i = 0; i < list->Size(); ++i) {
    const char* text = StringOf(*list->Get(i));
    DebugConsole->Output("Found Facebook permission %s\n", text ? text : "");
    permissions.push_back(text);
  }
  return permissions;
}

namespace {

VANTOR_BUILTIN(F_Facebook_Init) {
  Facebook_Init(Social_AppId.c_str());
  SValue_SetReal(result, 1.0);
}
VANTOR_BUILTIN(F_Facebook_Login) {
  int32_t listId = Arg_Int32At(args, argc, 0);
  std::vector<const char*> permissions = Social_ListPermissions(listId);
  // With a negative list id the bridge gets a single empty permission. An id of zero or more that
  // finds no list, or an empty one, passes no permissions at all.
  if (listId < 0) permissions.push_back("");
  Facebook_Login(permissions, Arg_Int32At(args, argc, 1));
  SValue_SetReal(result, 0.0);
}
VANTOR_BUILTIN(F_Facebook_Logout) {
  Facebook_Logout();
  SValue_SetReal(result, 1.0);
}
VANTOR_BUILTIN(F_Facebook_Status) {
  // The buffer starts as an empty text, which remains the answer if the bridge writes nothing into
  // it.
  char status[256] = "";
  Facebook_LoginStatus(status, sizeof status);
  SValue_SetString(result, status);
}
VANTOR_BUILTIN(F_Facebook_UserId) { SValue_SetString(result, Facebook_UserId().value_or("").c_str()); }
VANTOR_BUILTIN(F_Facebook_AccessToken) { SValue_SetString(result, Facebook_AccessToken().value_or("").c_str()); }
VANTOR_BUILTIN(F_Facebook_GraphRequest) {
  const std::string path = Arg_TextAt(args, argc, 0), method = Arg_TextAt(args, argc, 1);
  Facebook_GraphRequest(path.c_str(), method.c_str(), Social_MapPairs(Arg_Int32At(args, argc, 2)),
                        Arg_Int32At(args, argc, 3));
  SValue_SetReal(result, 1.0);
}
VANTOR_BUILTIN(F_Facebook_Dialog) {
  const std::string dialog = Arg_TextAt(args, argc, 0);
  Facebook_ShowDialog(dialog.c_str(), Social_MapPairs(Arg_Int32At(args, argc, 1)), Arg_Int32At(args, argc, 2));
  SValue_SetReal(result, 1.0);
}
VANTOR_BUILTIN(F_Facebook_PostMessage) {
  std::string t[7];
  for (int i = 0; i < 7; ++i) t[i] = Arg_TextAt(args, argc, i);
  Facebook_PostMessage(t[0].c_str(), t[1].c_str(), t[2].c_str(), t[3].c_str(), t[4].c_str(), t[5].c_str(),
                       t[6].c_str());
  SValue_SetReal(result, 1.0);
}
VANTOR_BUILTIN(F_Facebook_SendInvite) {
  std::string t[3];
  for (int i = 0; i < 3; ++i) t[i] = Arg_TextAt(args, argc, i);
  Facebook_SendInvite(t[0].c_str(), t[1].c_str(), t[2].c_str(), nullptr, Arg_Int32At(args, argc, 4));
  SValue_SetReal(result, 1.0);
}
VANTOR_BUILTIN(F_Facebook_CheckPermission) {
  SValue_SetReal(result, Facebook_CheckPermission(Arg_TextAt(args, argc, 0)) ? 1.0 : 0.0);
}
// Shared by the two request built-ins, which differ in kind: 0 for read and 1 for publish. An
// empty or missing list answers -1 without calling the bridge; otherwise the bridge's own number
// is returned.
void RequestPermissions(SValue& result, int argc, SValue* args, int32_t kind) {
  std::vector<const char*> permissions = Social_ListPermissions(Arg_Int32At(args, argc, 0));
  SValue_SetReal(result, permissions.empty() ? -1.0 : double(Facebook_RequestPermissions(permissions, kind)));
}
VANTOR_BUILTIN(F_Facebook_RequestReadPermissions) { RequestPermissions(result, argc, args, 0); }
VANTOR_BUILTIN(F_Facebook_RequestPublishPermissions) { RequestPermissions(result, argc, args, 1); }
VANTOR_BUILTIN(F_Facebook_LaunchOfferwall) { SValue_SetReal(result, 0.0); }

}  // namespace

void Social_RegisterFunctions() {
  // The number in each row is the argument count and has to cover the highest index the function
  // reads: the graph request reads arguments 0 to 3 and has 4.
  static const SBuiltinRow kRows[] = {
      {"facebook_init", F_Facebook_Init, 0},
      {"facebook_login", F_Facebook_Login, 2},
      {"facebook_logout", F_Facebook_Logout, 0},
      {"facebook_status", F_Facebook_Status, 0},
      {"facebook_user_id", F_Facebook_UserId, 0},
      {"facebook_accesstoken", F_Facebook_AccessToken, 0},
      {"facebook_graph_request", F_Facebook_GraphRequest, 4},
      {"facebook_dialog", F_Facebook_Dialog, 3},
      {"facebook_post_message", F_Facebook_PostMessage, 7},
      {"facebook_send_invite", F_Facebook_SendInvite, 5},
      {"facebook_check_permission", F_Facebook_CheckPermission, 1},
      {"facebook_request_read_permissions", F_Facebook_RequestReadPermissions, 1},
      {"facebook_request_publish_permissions", F_Facebook_RequestPublishPermissions, 1},
      {"facebook_launch_offerwall", F_Facebook_LaunchOfferwall, 1},
  };
  Code_Function_RegisterRows(kRows);
}
