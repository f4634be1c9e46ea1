/*
 * Queues scores and achievement percentages, hands them to the game service one at a time, and
 * turns the service's answers into asynchronous events told apart by the "id" in their map. Posts
 * enter through Achievement_Queue, and Achievement_ProcessQueue moves the front one through the
 * states held in g_queue, one step per call. While a player is authenticated, changes to the queue
 * are written to that player's cache file, so unsent posts outlive the program. The flags in
 * g_center gate the requests: Achievement_Init has to run first to learn whether the service is
 * available, then Achievement_Login to find the player and read the cache.
 */
#include "platform/achievements.h"

#include <bit>
#include <cstring>
#include <deque>

#include "extensions/extension_bridge.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/threads.h"
#include "host/class_registry.h"
#include "host/game_service.h"
#include "library/async_events.h"
#include "library/ds_map.h"
#include "platform/url_services.h"
#include "rendering/image_decode.h"

namespace {

// Held for one step of Achievement_ProcessQueue only. The other functions reach the queue without
// it, so they count on running on the same thread.
Mutex g_cacheMutex("comsachievementcache");

struct SQueue {
  std::deque<SAchievementPost> posts;
  bool dirty = false;
  EAchievementQueueState state = ACH_QUEUE_IDLE;
  // Calls of Achievement_ProcessQueue left to sit out while the state is ACH_QUEUE_WAITING.
  int32_t wait = 0;
};

struct SGameCenter {
  bool available = false;
  // Gates the cache file, the friends list and the service's views. Logging out leaves it set.
  bool authenticated = false;
  // Gates sending: without it a post fails and stays queued. Logging out clears this flag alone.
  bool loggedIn = false;
  // Set only by a successful sign-in; from then on Achievement_Login asks the service nothing
  // more.
  bool authenticationDone = false;
  bool handlerInstalled = false;
  SGameServicePlayer player;
  bool hasFriends = false;
  std::vector<SGameServicePlayer> friends;
  bool banners[3] = {true, true, true};
};

SQueue g_queue;
SGameCenter g_center;
TAchievementPictureHook g_pictureHook = nullptr;

// Appends the lowest byte first whatever the machine's byte order, so 0x01020304 becomes 04 03 02
// 01. GetLE must stay its exact inverse, or cache files already written can't be read.
void PutLE(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += char((value >> (8 * i)) & 0xFF);
}
uint32_t GetLE(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The one way into the queue, for new posts and cached ones alike. The test comes before the
// insertion, so with 2048 posts held one more still fits, making 2049, and the next is dropped
// silently. Each accepted post rewrites the whole cache file.
void QueuePost(SAchievementPost post) {
  if (int32_t(g_queue.posts.size()) > kAchievementQueueLimit) return;
  g_queue.posts.push_back(std::move(post));
  g_queue.dirty = true;
  Achievement_SaveCache();
}

int32_t NewMap() { return DsMap_Create(); }
void Post(int32_t map) { LoadSave_PostAsyncEvent(map, kAchievementEventSubtype); }

// Asks the service who is signed in and reports the answer as event 1002, on failure too, with the
// name "Not logged in" and the player id "-1".
void AuthenticationResult() {
  g_center.hasFriends = false;
  g_center.friends.clear();
  SGameServicePlayer player;
  bool signedIn = Host_GameService_Authenticate(player);
  g_center.authenticated = signedIn;
  g_center.authenticationDone = signedIn;
  g_center.loggedIn = signedIn;
  g_center.player = signedIn ? player : SGameServicePlayer{};
  // Has to follow the assignments above: the cache is read only when authenticated is set, and its
  // file name is built from the player's id.
  Achievement_LoadCache();
  int32_t map = NewMap();
  DsMap_AddRealById(map, "id", 1002);
  DsMap_AddStringById(map, "name", signedIn ? player.alias.c_str() : "Not logged in");
  DsMap_AddStringById(map, "playerid", signedIn ? player.id.c_str() : "-1");
  Post(map);
}


// Tries one post and always leaves the state at ACH_QUEUE_SENT or ACH_QUEUE_FAILED. It doesn't
// touch the queue itself, because post refers to the front element; removing or moving it is left
// to the next Achievement_ProcessQueue call.
void Send(const SAchievementPost& post) {
  if (post.kind == ACH_POST_INCREMENT) {
    DebugConsole->Output("Achievement incrementing not supported by this system\n");
    g_queue.state = ACH_QUEUE_FAILED;
    return;
  }
  if (post.kind == ACH_POST_ACHIEVEMENT) {
    if (!g_center.loggedIn) {
      g_queue.state = ACH_QUEUE_FAILED;
      return;
    }
    // The 32 bits are reinterpreted, not converted: 50 percent is stored as 0x42480000 and comes
    // back as 50.0f. A numeric cast would give a number above a billion instead.
    bool sent = Host_GameService_ReportAchievement(post.identifier, std::bit_cast<float>(post.value));
    g_queue.state = sent ? ACH_QUEUE_SENT : ACH_QUEUE_FAILED;
    return;
  }
  // Goes out before the login check, so extensions hear of the score even when the service can't
  // take it, and hear of it again at each retry. The cast through int32_t restores the sign:
  // 0xFFFFFFFF is sent as -1.
  Extension_SendMessage("PostScore:Score:",
                        {SHostValue::Text(post.identifier.c_str()), SHostValue::Real(double(int32_t(post.value)))});
  if (!g_center.loggedIn) {
    g_queue.state = ACH_QUEUE_FAILED;
    return;
  }
  g_queue.state = Host_GameService_ReportScore(post.identifier, int32_t(post.value)) ? ACH_QUEUE_SENT : ACH_QUEUE_FAILED;
}

// Puts one challenge into a flat map by prefixing each key, so "Challenge0" gives
// "Challenge0playerid", "Challenge0state" and so on. An achievement has type 0 and its score is
// reported as 0; a score challenge has type 1 and carries its real score.
void AddChallengeKeys(int32_t map, const std::string& prefix, const SGameServiceChallenge& c) {
  auto key = [&prefix](const char* name) { return prefix + name; };
  DsMap_AddStringById(map, key("playerid").c_str(), c.playerId.c_str());
  DsMap_AddStringById(map, key("issuerid").c_str(), c.issuerId.c_str());
  DsMap_AddStringById(map, key("message").c_str(), c.message.c_str());
  DsMap_AddStringById(map, key("completeddate").c_str(), c.completedDate.c_str());
  DsMap_AddStringById(map, key("issueddate").c_str(), c.issuedDate.c_str());
  DsMap_AddRealById(map, key("state").c_str(), c.state);
  DsMap_AddRealById(map, key("type").c_str(), c.achievement ? 0 : 1);
  DsMap_AddStringById(map, key("identifier").c_str(), c.identifier.c_str());
  DsMap_AddRealById(map, key("score").c_str(), c.achievement ? 0.0 : c.score);
}

}  // namespace

// Both structures are replaced before anything else, which drops queued posts and the signed-in
// player. As authenticated is then false, the cache call returns at once; posts are read back
// after sign-in.
void Achievement_Init() {
  g_queue = SQueue();
  g_center = SGameCenter();
  g_center.available = Host_GameService_Available();
  Achievement_LoadCache();
}

void Achievement_End() { Achievement_SaveCache(); }

bool Achievement_Available() { return g_center.available; }
bool Achievement_Authenticated() { return g_center.authenticated; }
bool Achievement_LoggedIn() { return g_center.loggedIn; }
const std::string& Achievement_PlayerId() { return g_center.player.id; }

std::string Achievement_CacheName(const std::string& playerId) { return playerId + "achievementcache.dat"; }

void Achievement_Queue(int32_t kind, const char* identifier, uint32_t value) {
  // Brings in the player's saved posts before the new one is added. Otherwise the save inside
  // QueuePost would overwrite the file with the new post alone.
  Achievement_LoadCache();
  QueuePost({kind, identifier ? identifier : "", value});
}

// Writes the queue as back-to-back records: kind in 4 bytes, identifier, a zero byte, value in 4
// bytes. The identifier "ab" takes 4 + 2 + 1 + 4 = 11 bytes. With no player authenticated there is
// no file to name, so nothing is written.
void Achievement_SaveCache() {
  if (!g_center.authenticated) return;
  std::string bytes;
  for (const SAchievementPost& post : g_queue.posts) {
    PutLE(bytes, uint32_t(post.kind));
    bytes += post.identifier;
    bytes += '\0';
    PutLE(bytes, post.value);
  }
  LoadSave_WriteFile(Achievement_CacheName(g_center.player.id).c_str(), bytes.data(), int64_t(bytes.size()));
  g_queue.dirty = false;
}

std::vector<SAchievementPost> Achievement_ParseCache(const uint8_t* bytes, size_t length) {
  std::vector<SAchievementPost> posts;
  size_t at = 0;
  // Nine bytes is the smallest record: kind, an empty identifier's terminator, and value. Since at
  // never passes length, the unsigned subtraction can't wrap.
  while (length - at >= 9) {
    const uint8_t* text = bytes + at + 4;
    const void* end = std::memchr(text, 0, length - at - 4);
    if (end == nullptr) break;
    size_t textLength = size_t(static_cast<const uint8_t*>(end) - text);
    // The terminator was found inside the buffer, so this can't wrap either. It rejects a record
    // whose value is cut short, and the posts before it are kept.
    if (length - at - 4 - textLength - 1 < 4) break;
    posts.push_back({int32_t(GetLE(bytes + at)), std::string(reinterpret_cast<const char*>(text), textLength),
                     GetLE(text + textLength + 1)});
    at += 4 + textLength + 1 + 4;
  }
  return posts;
}

void Achievement_LoadCache() {
  // A queue that already holds posts is left alone, because reading the file again would add the
  // saved posts a second time.
  if (!g_queue.posts.empty() || !g_center.authenticated) return;
  const std::string name = Achievement_CacheName(g_center.player.id);
  int64_t length = 0;
  uint8_t* bytes = LoadSave_SaveFileExists(name.c_str()) ? LoadSave_ReadSaveFile(name.c_str(), &length) : nullptr;
  if (bytes == nullptr) return;
  std::vector<SAchievementPost> posts = Achievement_ParseCache(bytes, size_t(length));
  MemoryManager::Free(bytes);
  // Every QueuePost rewrites the file just read, which loses nothing because all its posts are
  // already in the local vector.
  for (SAchievementPost& post : posts) QueuePost(std::move(post));
}

// A successful post takes two calls: the first sends it, the second removes it and saves. The
// early return also freezes a running wait while the queue is empty; it resumes once a post
// arrives.
void Achievement_ProcessQueue() {
  if (!g_center.available || g_queue.posts.empty()) return;
  MutexLock lock(g_cacheMutex);
  switch (g_queue.state) {
    case ACH_QUEUE_IDLE: {
      g_queue.state = ACH_QUEUE_SENDING;
      const SAchievementPost& post = g_queue.posts.front();
      if (post.kind >= ACH_POST_SCORE && post.kind <= ACH_POST_INCREMENT) {
        Send(post);
      } else {
        // A kind outside 1 to 3, which a cache file can contain, could never be sent, so it is
        // dropped rather than retried.
        g_queue.posts.pop_front();
        g_queue.dirty = true;
        Achievement_SaveCache();
        g_queue.wait = kAchievementRetryFrames;
        g_queue.state = ACH_QUEUE_WAITING;
      }
      break;
    }
    // Not met between calls, since Send replaces this state before it returns.
    case ACH_QUEUE_SENDING: break;
    case ACH_QUEUE_SENT:
      g_queue.posts.pop_front();
      g_queue.dirty = true;
      Achievement_SaveCache();
      g_queue.state = ACH_QUEUE_IDLE;
      break;
    case ACH_QUEUE_FAILED:
      // Moving the failed post to the back lets the others have their turn, so posts may arrive in
      // a different order than they were queued. It is retried without limit.
      g_queue.posts.push_back(std::move(g_queue.posts.front()));
      g_queue.posts.pop_front();
      g_queue.dirty = true;
      Achievement_SaveCache();
      g_queue.wait = kAchievementRetryFrames;
      g_queue.state = ACH_QUEUE_WAITING;
      break;
    case ACH_QUEUE_WAITING:
      // From 600, the wait takes 600 calls to reach 0, one more to turn idle, and the call after
      // that sends.
      if (g_queue.wait > 0) --g_queue.wait;
      else g_queue.state = ACH_QUEUE_IDLE;
      break;
  }
}

int32_t Achievement_QueueCount() { return int32_t(g_queue.posts.size()); }
EAchievementQueueState Achievement_QueueState() { return g_queue.state; }
const SAchievementPost* Achievement_QueueAt(int32_t index) {
  return index >= 0 && size_t(index) < g_queue.posts.size() ? &g_queue.posts[size_t(index)] : nullptr;
}

void Achievement_Login() {
  g_center.authenticated = false;
  Extension_SendMessage("Login");
  if (!g_center.available || g_center.authenticationDone) return;
  // Reached again only after a failed first attempt: the player is then sent to the service's own
  // page instead of being authenticated from here.
  if (g_center.handlerInstalled) {
    Url_Open("gamecenter:");
    return;
  }
  g_center.handlerInstalled = true;
  AuthenticationResult();
}

void Achievement_Logout() {
  g_center.loggedIn = false;
  Extension_SendMessage("Logout");
}

void Achievement_LoadFriends() {
  Extension_SendMessage("LoadFriends");
  if (!g_center.authenticated) return;
  std::vector<SGameServicePlayer> friends = Host_GameService_Friends();
  // An empty list posts no event, so a script waiting for 1003 gets no answer, and the friends
  // kept earlier stay.
  if (friends.empty()) return;
  g_center.friends = friends;
  g_center.hasFriends = true;
  int32_t map = NewMap();
  DsMap_AddRealById(map, "id", 1003);
  DsMap_AddRealById(map, "numfriends", double(friends.size()));
  for (size_t i = 0; i < friends.size(); ++i) {
    DsMap_AddStringById(map, ("Friend" + std::to_string(i)).c_str(), friends[i].alias.c_str());
    DsMap_AddStringById(map, ("Friendid" + std::to_string(i)).c_str(), friends[i].id.c_str());
  }
  Post(map);
}

// Answers with event 1004, where numentries doubles as a status: -1 for no scores, -2 when players
// and scores don't pair up, else the count. A failed request is only logged and posts no event.
void Achievement_LoadLeaderboard(const char* name, int32_t first, int32_t last, int32_t filter) {
  Extension_SendMessage("LoadLeaderboard:MinIndex:MaxIndex:Filter:",
                        {SHostValue::Text(name), SHostValue::Real(first), SHostValue::Real(last),
                         SHostValue::Real(filter != 0 ? 1 : 0)});
  if (!g_center.available) return;
  SGameServiceLeaderboard board = Host_GameService_LoadScores(name ? name : "", filter != 0, first, last);
  if (board.failed) {
    DebugConsole->Output("Error retrieving leaderboard: %s\n", "failed");
    return;
  }
  int32_t map = NewMap();
  DsMap_AddRealById(map, "id", 1004);
  if (board.category.empty()) DsMap_AddRealById(map, "leaderboardid", 0);
  else DsMap_AddStringById(map, "leaderboardid", board.category.c_str());
  if (board.scores.empty()) {
    DsMap_AddRealById(map, "numentries", -1);
  } else if (board.players.size() != board.scores.size()) {
    DsMap_AddRealById(map, "numentries", -2);
  } else {
    DsMap_AddRealById(map, "numentries", double(board.scores.size()));
    for (size_t i = 0; i < board.scores.size(); ++i) {
      const std::string n = std::to_string(i);
      DsMap_AddStringById(map, ("Player" + n).c_str(), board.players[i].alias.c_str());
      DsMap_AddRealById(map, ("Score" + n).c_str(), board.scores[i]);
      // Without a rank from the service, the position in this answer is used, counted from 1 even
      // when first asks for a later part of the board.
      DsMap_AddRealById(map, ("Rank" + n).c_str(), i < board.ranks.size() ? board.ranks[i] : int32_t(i + 1));
      DsMap_AddStringById(map, ("Playerid" + n).c_str(), board.players[i].id.c_str());
    }
  }
  Post(map);
}

void Achievement_LoadProgress() {
  if (!g_center.available) return;
  std::vector<SGameServiceAchievement> list = Host_GameService_Achievements();
  int32_t map = NewMap();
  DsMap_AddRealById(map, "id", 1005);
  DsMap_AddStringById(map, "playerid", g_center.player.id.c_str());
  DsMap_AddRealById(map, "numentries", double(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string n = std::to_string(i);
    DsMap_AddStringById(map, ("Ach" + n).c_str(), list[i].identifier.c_str());
    // The cast drops any fraction, so 99.9 is reported as 99 and 100 appears only for a finished
    // achievement.
    DsMap_AddRealById(map, ("AchComp" + n).c_str(), double(int32_t(list[i].percent)));
  }
  Post(map);
}

void Achievement_SetPictureHook(TAchievementPictureHook hook) { g_pictureHook = hook; }

// Once the service is available, every path ends in event 1006, and sprite stays -1 unless photo,
// decoding and hook all succeed.
void Achievement_LoadPicture(const char* playerId) {
  if (!g_center.available) return;
  const std::string id = playerId && *playerId ? playerId : "-1";
  int32_t sprite = -1;
  std::vector<uint8_t> png;
  if (Host_GameService_PlayerPhoto(id, png)) {
    int32_t width = 0, height = 0;
    const uint8_t* pixels = PNG_Decode(png.data(), png.size(), width, height, false);
    if (pixels) {
      DebugConsole->Output("Loaded pic ok \n");
      if (g_pictureHook) sprite = g_pictureHook(pixels, width, height);
    } else {
      DebugConsole->Output("Error loading pic %s\n", Host_GameService_PhotoFile(id).c_str());
    }
    // Releases the decoded pixels, so the picture hook must have taken what it needs before it
    // returns.
    PNG_FreeDecoded();
  } else {
    DebugConsole->Output("No pic loaded\n");
  }
  int32_t map = NewMap();
  DsMap_AddRealById(map, "id", 1006);
  DsMap_AddStringById(map, "playerid", id.c_str());
  DsMap_AddRealById(map, "spriteid", sprite);
  Post(map);
}

void Achievement_LoadChallenges() {
  if (!g_center.available) return;
  std::vector<SGameServiceChallenge> list = Host_GameService_Challenges();
  int32_t map = NewMap();
  DsMap_AddRealById(map, "id", 1010);
  DsMap_AddRealById(map, "numchallenges", double(list.size()));
  for (size_t i = 0; i < list.size(); ++i) AddChallengeKeys(map, "Challenge" + std::to_string(i), list[i]);
  Post(map);
}

void Achievement_SendChallenge(const char* playerId, const char* identifier, int32_t score, int32_t type,
                               const char* message) {
  if (!g_center.loggedIn) return;
  DebugConsole->Output("Challenge %s sent to %s: %s (%d, %d)\n", identifier ? identifier : "",
                       playerId ? playerId : "", message ? message : "", type, score);
}

void Achievement_Reset() {
  if (!g_center.available) return;
  Host_GameService_ResetAchievements();
  DebugConsole->Output("Achievements reset\n");
}

void Achievement_ShowView(bool achievements) {
  if (!g_center.authenticated) return;
  Host_GameService_ShowView(achievements ? "achievements" : "leaderboards");
}

void Achievement_SetBanners(bool received, bool completedLocally, bool completedRemotely) {
  g_center.banners[0] = received;
  g_center.banners[1] = completedLocally;
  g_center.banners[2] = completedRemotely;
}

void Achievement_GetBanners(bool out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = g_center.banners[i];
}
