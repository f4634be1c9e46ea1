// The game service stand-in: a local player with achievements, scores and
// leaderboards, in place of the mobile platform's game service.
//
// Modes (VANTOR_GAME_SERVICE in the environment, read at the first use):
// - none (unset or anything else): no service; it is unavailable and nobody
//   signs in.
// - "local": a local player whose achievements and best scores are kept in
//   "gameservice.dat" in the save area; every report succeeds.
// - "scripted": for tests; the player as for local, nothing kept on disk;
//   each report takes the next outcome of VANTOR_GAME_SERVICE_REPORTS
//   ("ok,fail,..."; success once they are used up), and the friends,
//   leaderboard and challenges are the canned ones set by
//   Host_GameService_Script (none by default).
// The player's id and alias come from the player source the platform
// registers (the application's settings); VANTOR_GAME_PLAYER "id:alias" in
// the environment overrides them; with neither the player is "local:Player".
// The local mode's player photos are PNG files in the save area,
// "gameservice_<player id>.png"; the other modes have none.
// Views only log. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class EGameServiceMode { None, Local, Scripted };

struct SGameServicePlayer {
  std::string id;
  std::string alias;
};

struct SGameServiceAchievement {
  std::string identifier;
  float percent = 0.0f;
};

struct SGameServiceLeaderboard {
  std::string category;                     // empty: none
  std::vector<double> scores;               // with their ranks
  std::vector<int32_t> ranks;
  std::vector<SGameServicePlayer> players;  // may differ in length from the scores
  bool failed = false;                      // the request failed (no answer)
};

struct SGameServiceChallenge {
  std::string playerId, issuerId, message, completedDate, issuedDate, identifier;
  int32_t state = 0;
  bool achievement = true;  // else a score challenge
  double score = 0.0;
};

// What the scripted mode answers.
struct SGameServiceScript {
  std::vector<bool> reports;  // outcomes of the next reports, in order
  std::vector<SGameServicePlayer> friends;
  SGameServiceLeaderboard leaderboard;
  std::vector<SGameServiceChallenge> challenges;
};

// The player from the settings: false when they name none. Read at the
// service's first use.
using TGameServicePlayerSource = bool (*)(SGameServicePlayer& player);
void Host_GameService_SetPlayerSource(TGameServicePlayerSource source);

EGameServiceMode Host_GameService_Mode();
// Sets the mode and the player (tests); the scripted mode's canned answers reset.
void Host_GameService_SetMode(EGameServiceMode mode, const SGameServicePlayer& player = {"local", "Player"});
void Host_GameService_Script(const SGameServiceScript& script);

bool Host_GameService_Available();
// Signs the local player in: false in the null mode.
bool Host_GameService_Authenticate(SGameServicePlayer& player);
// Reports: true on success.
bool Host_GameService_ReportScore(const std::string& leaderboard, int32_t value);
bool Host_GameService_ReportAchievement(const std::string& identifier, float percent);
std::vector<SGameServiceAchievement> Host_GameService_Achievements();
void Host_GameService_ResetAchievements();
std::vector<SGameServicePlayer> Host_GameService_Friends();
// The scores from first (1-based) for count entries, of friends only or everybody.
SGameServiceLeaderboard Host_GameService_LoadScores(const std::string& name, bool friendsOnly, int32_t first,
                                                    int32_t count);
std::vector<SGameServiceChallenge> Host_GameService_Challenges();
// A view of the service ("achievements", "leaderboards", "sign-in"): logged.
void Host_GameService_ShowView(const char* view);
// The save-area file of a player's photo in the local mode; empty in the
// other modes and for an id that is not a plain file name (letters, digits,
// '_', '-', '.', no "..").
std::string Host_GameService_PhotoFile(const std::string& playerId);
// The bytes of a player's photo file; false when there is none.
bool Host_GameService_PlayerPhoto(const std::string& playerId, std::vector<uint8_t>& png);
