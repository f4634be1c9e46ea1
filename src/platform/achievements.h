// Achievements and leaderboards: the persistent post queue, sign-in and the
// service's answers as asynchronous events (subtype 70), over the game
// service stand-in (host/game_service.h). Main thread only; the queue step
// holds "comsachievementcache".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kAchievementEventSubtype = 70;
constexpr int32_t kAchievementQueueLimit = 2048;  // a post is queued while the count is at most this
constexpr int32_t kAchievementRetryFrames = 600;

enum EAchievementPostKind : int32_t { ACH_POST_SCORE = 1, ACH_POST_ACHIEVEMENT = 2, ACH_POST_INCREMENT = 3 };
enum EAchievementQueueState : int32_t {
  ACH_QUEUE_IDLE = 0,
  ACH_QUEUE_SENDING = 1,
  ACH_QUEUE_SENT = 2,
  ACH_QUEUE_FAILED = 3,
  ACH_QUEUE_WAITING = 4
};

struct SAchievementPost {
  int32_t kind;
  std::string identifier;
  uint32_t value;  // a score's 32-bit integer, or a percentage's float bits
};

// Registration: an empty queue, the service's availability, the cache (of
// nobody yet). Also the state a test starts from.
void Achievement_Init();
// Shutdown: the cache saved once more.
void Achievement_End();

bool Achievement_Available();
bool Achievement_Authenticated();
bool Achievement_LoggedIn();
const std::string& Achievement_PlayerId();

void Achievement_Queue(int32_t kind, const char* identifier, uint32_t value);
void Achievement_SaveCache();
void Achievement_LoadCache();
// The cache file's name for a player: the id followed by "achievementcache.dat".
std::string Achievement_CacheName(const std::string& playerId);
// The posts of a cache file's bytes, up to the last whole record.
std::vector<SAchievementPost> Achievement_ParseCache(const uint8_t* bytes, size_t length);
// Once a step, from the services tick.
void Achievement_ProcessQueue();
int32_t Achievement_QueueCount();
EAchievementQueueState Achievement_QueueState();
const SAchievementPost* Achievement_QueueAt(int32_t index);

void Achievement_Login();
void Achievement_Logout();
void Achievement_LoadFriends();
void Achievement_LoadLeaderboard(const char* name, int32_t first, int32_t last, int32_t filter);
void Achievement_LoadProgress();
// A player's photo (the service's PNG) becomes a new sprite through the
// picture hook; the answer (1006) names it, or -1 when there is none.
void Achievement_LoadPicture(const char* playerId);
// Makes a sprite of a picture's RGBA pixels (rows top to bottom): its index,
// or -1. Registered by drawing; unset, no photo becomes a sprite.
using TAchievementPictureHook = int32_t (*)(const uint8_t* rgba, int32_t width, int32_t height);
void Achievement_SetPictureHook(TAchievementPictureHook hook);
void Achievement_LoadChallenges();
void Achievement_SendChallenge(const char* playerId, const char* identifier, int32_t score, int32_t type,
                               const char* message);
void Achievement_Reset();
void Achievement_ShowView(bool achievements);
// The challenge banner flags: received, completed locally, completed remotely.
void Achievement_SetBanners(bool received, bool completedLocally, bool completedRemotely);
void Achievement_GetBanners(bool out[3]);
