/*
 * Gives scripts their achievement and leaderboard functions, each a thin handler that reads its
 * arguments, calls the achievement layer or sends the extension a message, and writes a result
 * where it has one. Posts take a stricter path: the arguments are checked first, then the
 * service's state, and only then is an entry of kind, name and 32-bit payload queued. The handlers
 * are local to this code, so scripts reach them only through the name table registered at the end.
 * The two mapping tables are the only state kept here.
 */
#include "platform/achievement_functions.h"

#include <bit>
#include <cstring>

#include "extensions/extension_bridge.h"
#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "host/class_registry.h"
#include "platform/achievements.h"

namespace {

// The older service interface's mapping tables: kept, read by nothing.
constexpr size_t kMaxMappings = 50;
std::vector<std::pair<std::string, std::string>> g_achievementMap;
// One leaderboard mapping as the script gave it; kind is 1 unless the call had exactly three
// arguments.
struct SLeaderboardMapping {
  std::string name, serviceId;
  int32_t kind;
};
std::vector<SLeaderboardMapping> g_leaderboardMap;

// The posting functions' checks; the post is queued only when they pass.
bool PostAccepted(int argc, SValue* args) {
  // The count is tested before the kinds, so args[1] is never touched when only one argument came.
  if (argc != 2) {
    Error_ShowRuntime("Illegal argument count", false);
    return false;
  }
  // The kinds must match as they stand, with no conversion: a percent given as the text "50" is
  // refused with the error.
  if (SValue_Kind(args[0]) != VALUE_STRING || SValue_Kind(args[1]) != VALUE_REAL) {
    Error_ShowRuntime("Illegal argument type", false);
    return false;
  }
  return true;
}


// The shared body of post and increment, which differ only in the kind queued. The result is set
// to 0 before any check, so it is 0 on every path and does not tell a script whether the post was
// queued. Bad arguments raise their error even when the service is unavailable or nobody is logged
// in, as those tests come after.
void QueuePercent(SValue& result, int argc, SValue* args, int32_t kind) {
  SValue_SetReal(result, 0.0);
  if (!PostAccepted(argc, args)) return;
  if (!Achievement_Available() || !Achievement_Authenticated()) return;
  // The payload is the float's bit pattern, not its rounded value: 50 travels as 0x42480000.
  // Whoever takes the entry must cast the bits back for these two kinds.
  Achievement_Queue(kind, Arg_TextAt(args, argc, 0), std::bit_cast<uint32_t>(float(args[1].val)));
}

VANTOR_BUILTIN(F_Ach_Available) { SValue_SetReal(result, Achievement_Available() ? 1 : 0); }
VANTOR_BUILTIN(F_Ach_Login) { Achievement_Login(); }
VANTOR_BUILTIN(F_Ach_Logout) { Achievement_Logout(); }
VANTOR_BUILTIN(F_Ach_LoginStatus) { SValue_SetReal(result, Achievement_Authenticated() ? 1 : 0); }
VANTOR_BUILTIN(F_Ach_Post) { QueuePercent(result, argc, args, ACH_POST_ACHIEVEMENT); }
VANTOR_BUILTIN(F_Ach_Increment) { QueuePercent(result, argc, args, ACH_POST_INCREMENT); }
VANTOR_BUILTIN(F_Ach_PostScore) {
  SValue_SetReal(result, 0.0);
  if (!PostAccepted(argc, args) || !Achievement_Available()) return;
  // A score travels as a whole number in the same 32 bits that hold float bits for the percent
  // kinds, so the kind decides how to read them. A negative score wraps, -1 to 0xFFFFFFFF, and
  // casting back to int32_t restores it.
  Achievement_Queue(ACH_POST_SCORE, Arg_TextAt(args, argc, 0), uint32_t(Arg_GetInt32(args, 1)));
}
VANTOR_BUILTIN(F_Ach_Event) {
  ErrorConsole->Output("Calling F_Zanthe_AchievementEvent\n");
  Extension_SendMessage("Event:", {SHostValue::Text(Arg_TextAt(args, argc, 0))});
  SValue_SetReal(result, 0.0);
}
VANTOR_BUILTIN(F_Ach_Reset) { Achievement_Reset(); }
VANTOR_BUILTIN(F_Ach_ShowAchievements) { Achievement_ShowView(true); }
VANTOR_BUILTIN(F_Ach_ShowLeaderboards) { Achievement_ShowView(false); }
// achievement_show(type, name[, number]): the number is 0 when not given.
VANTOR_BUILTIN(F_Ach_Show) {
  const int32_t type = Arg_Int32At(args, argc, 0);
  const std::string name = Arg_TextAt(args, argc, 1);
  // The message name has three parts ending in colons, and the three values follow in that order;
  // keep both in step.
  Extension_SendMessage("Show:OptArg:NumArg:",
                        {SHostValue::Real(type), SHostValue::Text(name.c_str()), SHostValue::Real(Arg_Int32At(args, argc, 2))});
}
VANTOR_BUILTIN(F_Ach_LoadFriends) { Achievement_LoadFriends(); }
VANTOR_BUILTIN(F_Ach_LoadLeaderboard) {
  const std::string name = Arg_TextAt(args, argc, 0);
  Achievement_LoadLeaderboard(name.c_str(), Arg_Int32At(args, argc, 1), Arg_Int32At(args, argc, 2), Arg_Int32At(args, argc, 3));
  SValue_SetReal(result, 0.0);
}
VANTOR_BUILTIN(F_Ach_LoadProgress) {
  Achievement_LoadProgress();
  SValue_SetReal(result, 0.0);
}
VANTOR_BUILTIN(F_Ach_GetPic) { Achievement_LoadPicture(Arg_TextAt(args, argc, 0)); }
VANTOR_BUILTIN(F_Ach_GetInfo) { SValue_SetReal(result, 0.0); }
VANTOR_BUILTIN(F_Ach_SendChallenge) {
  // The texts are held in local strings, so the pointers passed below stay valid until the call
  // returns.
  std::string player = Arg_TextAt(args, argc, 0), identifier = Arg_TextAt(args, argc, 1);
  int32_t score = Arg_Int32At(args, argc, 2), type = Arg_Int32At(args, argc, 3);
  std::string message = Arg_TextAt(args, argc, 4);
  Achievement_SendChallenge(player.c_str(), identifier.c_str(), score, type, message.c_str());
  SValue_SetReal(result, 0.0);
}
VANTOR_BUILTIN(F_Ach_GetChallenges) { Achievement_LoadChallenges(); }
VANTOR_BUILTIN(F_Ach_ShowChallengeNotifications) {
  Achievement_SetBanners(Arg_Int32At(args, argc, 0) > 0, Arg_Int32At(args, argc, 1) > 0, Arg_Int32At(args, argc, 2) > 0);
}
VANTOR_BUILTIN(F_Ach_MapAchievement) {
  std::string name = Arg_TextAt(args, argc, 0), id = Arg_TextAt(args, argc, 1);
  // With 50 entries held, a further mapping is dropped without an error. A repeated name is added
  // again, not replaced.
  if (g_achievementMap.size() < kMaxMappings) g_achievementMap.emplace_back(name, id);
}
VANTOR_BUILTIN(F_Ach_MapLeaderboard) {
  std::string name = Arg_TextAt(args, argc, 0), id = Arg_TextAt(args, argc, 1);
  // Index 2 is read only when exactly three arguments came; any other count gives kind 1.
  int32_t kind = argc == 3 ? Arg_GetInt32(args, 2) : 1;
  if (g_leaderboardMap.size() < kMaxMappings) g_leaderboardMap.push_back({name, id, kind});
}
VANTOR_BUILTIN(F_OF_Nothing) {}
// The older service's calls read their texts and do nothing else.
VANTOR_BUILTIN(F_OF_ReadTexts) {
  for (int i = 0; i < argc; ++i) Arg_GetString(args, i);
}
// The answer is an empty text rather than 0, so a script that treats the result as a string still
// gets one.
VANTOR_BUILTIN(F_OF_AcceptChallenge) { SValue_SetString(result, ""); }
VANTOR_BUILTIN(F_OF_SendResult) {
  Arg_Int32At(args, argc, 0);
  Arg_TextAt(args, argc, 1);
}

}  // namespace

// Binds script names to handlers. Many handlers serve two names, an achievement_ or openfeint_ one
// and a Zanthe_ one, so changing a handler changes both.
void Achievement_RegisterFunctions() {
  // Being static, the rows outlive this call, so a pointer to them stays valid afterwards.
  static const SBuiltinRow kRows[] = {
      {"achievement_available", F_Ach_Available, 0},
      {"Zanthe_AchievementsAvailable", F_Ach_Available, 0},
      {"achievement_login", F_Ach_Login, 0},
      {"Zanthe_LoginAchievements", F_Ach_Login, 0},
      {"achievement_logout", F_Ach_Logout, 0},
      {"Zanthe_LogoutAchievements", F_Ach_Logout, 0},
      {"achievement_login_status", F_Ach_LoginStatus, 0},
      {"Zanthe_OF_IsOnline", F_Ach_LoginStatus, 0},
      {"achievement_post", F_Ach_Post, 2},
      {"Zanthe_PostAchievement", F_Ach_Post, 2},
      {"achievement_increment", F_Ach_Increment, 2},
      {"achievement_post_score", F_Ach_PostScore, 2},
      {"Zanthe_PostScore", F_Ach_PostScore, 2},
      {"achievement_event", F_Ach_Event, 1},
      {"achievement_reset", F_Ach_Reset, 0},
      {"achievement_show_achievements", F_Ach_ShowAchievements, 0},
      {"achievement_show_leaderboards", F_Ach_ShowLeaderboards, 0},
      {"achievement_show", F_Ach_Show, 2},
      {"achievement_load_friends", F_Ach_LoadFriends, 0},
      {"achievement_load_leaderboard", F_Ach_LoadLeaderboard, 4},
      {"achievement_load_progress", F_Ach_LoadProgress, 0},
      {"achievement_get_pic", F_Ach_GetPic, 1},
      {"achievement_get_info", F_Ach_GetInfo, 1},
      {"achievement_send_challenge", F_Ach_SendChallenge, 5},
      {"achievement_get_challenges", F_Ach_GetChallenges, 0},
      {"achievement_show_challenge_notifications", F_Ach_ShowChallengeNotifications, 3},
      {"achievement_map_achievement", F_Ach_MapAchievement, 2},
      {"Zanthe_OF_AddAchievement", F_Ach_MapAchievement, 2},
      {"achievement_map_leaderboard", F_Ach_MapLeaderboard, 3},
      {"Zanthe_OF_AddLeaderboard", F_Ach_MapLeaderboard, 3},
      {"openfeint_start", F_OF_Nothing, 0},
      {"Zanthe_OF_StartDashboard", F_OF_Nothing, 0},
      {"openfeint_send_challenge", F_OF_ReadTexts, 3},
      {"Zanthe_OF_SendChallenge", F_OF_ReadTexts, 3},
      {"openfeint_send_invite", F_OF_ReadTexts, 1},
      {"Zanthe_OF_SendInvite", F_OF_ReadTexts, 1},
      {"openfeint_send_social", F_OF_ReadTexts, 3},
      {"Zanthe_OF_SendSocial", F_OF_ReadTexts, 3},
      {"openfeint_set_url", F_OF_ReadTexts, 1},
      {"Zanthe_OF_SetURL", F_OF_ReadTexts, 1},
      {"openfeint_accept_challenge", F_OF_AcceptChallenge, 0},
      {"Zanthe_OF_AcceptChallenge", F_OF_AcceptChallenge, 0},
      {"openfeint_send_result", F_OF_SendResult, 2},
      {"Zanthe_OF_SendChallengeResult", F_OF_SendResult, 2},
  };
  Code_Function_RegisterRows(kRows);
}
