/*
 * Keeps one process-wide service record and answers calls from it. Service() fills the record from
 * the environment and the player source on first access, and the resulting mode decides where
 * answers come from: the local store, the script or nowhere. Reports first ask NextReport whether
 * they succeed, then load the store, merge the new value and save. Loading has to come before
 * saving, because a save replaces the file with what the maps hold.
 */
#include "host/game_service.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "host/log.h"

namespace {

constexpr const char* kStoreName = "gameservice.dat";

struct SService {
  bool configured = false;
  EGameServiceMode mode = EGameServiceMode::None;
  SGameServicePlayer player{"local", "Player"};
  SGameServiceScript script;
  size_t nextReport = 0;
  // The local store: achievements and the best score of each leaderboard.
  std::map<std::string, float> achievements;
  std::map<std::string, int32_t> scores;
  // Set at the first load attempt, even when no file was found, so the file is not read over later
  // changes to the maps.
  bool storeLoaded = false;
};

// Stays outside SService so that SetMode, which replaces the whole record, keeps the registered
// source.
TGameServicePlayerSource g_PlayerSource = nullptr;

// Returns the one record, configuring it on the first call only. A player source registered after
// that call is not consulted, and later changes to the environment have no effect.
SService& Service() {
  static SService service;
  if (!service.configured) {
    service.configured = true;
    const char* mode = std::getenv("VANTOR_GAME_SERVICE");
    if (mode && std::strcmp(mode, "local") == 0) service.mode = EGameServiceMode::Local;
    if (mode && std::strcmp(mode, "scripted") == 0) service.mode = EGameServiceMode::Scripted;
    if (const char* player = std::getenv("VANTOR_GAME_PLAYER")) {
      std::string text = player;
      // With "p1:Ann:B" the id is p1 and the alias Ann:B, as only the first colon splits; without
      // a colon the whole text serves as both.
      size_t colon = text.find(':');
      service.player.id = text.substr(0, colon);
      service.player.alias = colon == std::string::npos ? text : text.substr(colon + 1);
    } else if (SGameServicePlayer player; g_PlayerSource && g_PlayerSource(player)) {
      service.player = player;
    }
    // Any item but exactly "fail" counts as success: "ok,fail,x" gives true, false, true.
    if (const char* reports = std::getenv("VANTOR_GAME_SERVICE_REPORTS")) {
      std::stringstream list(reports);
      std::string item;
      while (std::getline(list, item, ',')) service.script.reports.push_back(item != "fail");
    }
  }
  return service;
}

// The local store's lines: "A <percent> <identifier>" and "S <score> <leaderboard>".
void LoadStore(SService& service) {
  if (service.storeLoaded || service.mode != EGameServiceMode::Local) return;
  service.storeLoaded = true;
  // No store yet (the first use): nothing to read, and nothing to complain of.
  if (!LoadSave_SaveFileExists(kStoreName)) return;
  int64_t length = 0;
  uint8_t* bytes = LoadSave_ReadSaveFile(kStoreName, &length);
  if (bytes == nullptr) return;
  std::stringstream lines(std::string(reinterpret_cast<char*>(bytes), size_t(length)));
  MemoryManager::Free(bytes);
  std::string kind, name;
  double value;
  // The name is the rest of the line after leading blanks, so it may contain spaces: "S 120 Top
  // Ten" sets the score of "Top Ten" to 120. Reading stops at the first entry whose number does
  // not parse.
  while (lines >> kind >> value && std::getline(lines >> std::ws, name)) {
    if (kind == "A") service.achievements[name] = float(value);
    if (kind == "S") service.scores[name] = int32_t(value);
  }
}

void SaveStore(SService& service) {
  if (service.mode != EGameServiceMode::Local) return;
  std::string text;
  char line[64];
  for (const auto& [name, percent] : service.achievements) {
    // Nine significant digits are enough to read back the same float.
    std::snprintf(line, sizeof line, "A %.9g ", double(percent));
    text += line + name + "\n";
  }
  for (const auto& [name, score] : service.scores) text += "S " + std::to_string(score) + " " + name + "\n";
  LoadSave_WriteFile(kStoreName, text.data(), int64_t(text.size()));
}

// Decides a report's outcome: false without a service, true in local mode. In scripted mode each
// call uses up one outcome, so it must run once per report; with reports {true, false} the third
// call and later ones give true.
bool NextReport(SService& service) {
  if (service.mode != EGameServiceMode::Scripted) return service.mode == EGameServiceMode::Local;
  if (service.nextReport < service.script.reports.size()) return service.script.reports[service.nextReport++];
  return true;
}

}  // namespace

EGameServiceMode Host_GameService_Mode() { return Service().mode; }

void Host_GameService_SetPlayerSource(TGameServicePlayerSource source) { g_PlayerSource = source; }

void Host_GameService_SetMode(EGameServiceMode mode, const SGameServicePlayer& player) {
  SService& service = Service();
  service = SService();
  // Keeps Service() from reading the environment over the chosen mode and player. The load flag
  // starts cleared, so local mode reads the store again at its next use.
  service.configured = true;
  service.mode = mode;
  service.player = player;
}

void Host_GameService_Script(const SGameServiceScript& script) {
  Service().script = script;
  Service().nextReport = 0;
}

bool Host_GameService_Available() { return Service().mode != EGameServiceMode::None; }

bool Host_GameService_Authenticate(SGameServicePlayer& player) {
  SService& service = Service();
  if (service.mode == EGameServiceMode::None) return false;
  LoadStore(service);
  player = service.player;
  return true;
}

bool Host_GameService_ReportScore(const std::string& leaderboard, int32_t value) {
  SService& service = Service();
  if (!NextReport(service)) return false;
  LoadStore(service);
  // emplace leaves an existing score alone, so the next line raises it only when beaten: 50 then
  // 30 keeps 50, then 70 stores 70.
  auto [at, added] = service.scores.emplace(leaderboard, value);
  if (!added && value > at->second) at->second = value;
  SaveStore(service);
  return true;
}

bool Host_GameService_ReportAchievement(const std::string& identifier, float percent) {
  SService& service = Service();
  if (!NextReport(service)) return false;
  LoadStore(service);
  // A new identifier starts at 0, and progress never goes down: 40 after 60 leaves 60.
  float& kept = service.achievements[identifier];
  if (percent > kept) kept = percent;
  SaveStore(service);
  return true;
}

std::vector<SGameServiceAchievement> Host_GameService_Achievements() {
  SService& service = Service();
  LoadStore(service);
  std::vector<SGameServiceAchievement> list;
  for (const auto& [name, percent] : service.achievements) list.push_back({name, percent});
  return list;
}

void Host_GameService_ResetAchievements() {
  SService& service = Service();
  LoadStore(service);
  service.achievements.clear();
  SaveStore(service);
}

std::vector<SGameServicePlayer> Host_GameService_Friends() {
  SService& service = Service();
  return service.mode == EGameServiceMode::Scripted ? service.script.friends : std::vector<SGameServicePlayer>{};
}

SGameServiceLeaderboard Host_GameService_LoadScores(const std::string& name, bool friendsOnly, int32_t first,
                                                    int32_t count) {
  SService& service = Service();
  if (service.mode == EGameServiceMode::Scripted) return service.script.leaderboard;
  SGameServiceLeaderboard board;
  LoadStore(service);
  board.category = name;
  auto at = service.scores.find(name);
  // The local player's score is the only one, ranked first.
  if (at != service.scores.end() && first <= 1 && count >= 1) {
    board.scores.push_back(at->second);
    board.ranks.push_back(1);
    board.players.push_back(service.player);
  }
  (void)friendsOnly;
  return board;
}

std::vector<SGameServiceChallenge> Host_GameService_Challenges() {
  SService& service = Service();
  return service.mode == EGameServiceMode::Scripted ? service.script.challenges
                                                     : std::vector<SGameServiceChallenge>{};
}

void Host_GameService_ShowView(const char* view) { Host_LogOutput((std::string("Game service view: ") + view).c_str()); }

std::string Host_GameService_PhotoFile(const std::string& playerId) {
  if (Service().mode != EGameServiceMode::Local || playerId.empty() || playerId.find("..") != std::string::npos)
    return std::string();
  // Separators such as '/' are refused, so the name stays a single path component. The cast
  // matters because isalnum is undefined for negative char values.
  for (char c : playerId)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return std::string();
  return "gameservice_" + playerId + ".png";
}

bool Host_GameService_PlayerPhoto(const std::string& playerId, std::vector<uint8_t>& png) {
  png.clear();
  const std::string name = Host_GameService_PhotoFile(playerId);
  if (name.empty() || !LoadSave_SaveFileExists(name.c_str())) return false;
  int64_t length = 0;
  uint8_t* bytes = LoadSave_ReadSaveFile(name.c_str(), &length);
  if (bytes == nullptr) return false;
  png.assign(bytes, bytes + length);
  MemoryManager::Free(bytes);
  return true;
}
