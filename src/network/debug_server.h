// The IDE debugger's server inside the runner: one TCP client at a time, the
// UDP ping until the IDE logs in, the paused state with its busy loop, the
// keep-alive thread around blocking dialogs, and the state the frame status
// reports (event tags, frame-rate samples).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "network/net_protocol.h"

class ztServer;
class ztSocket;

struct SDebugSettings {
  std::string bindHost = "127.0.0.1";  // the address the server listens on
  std::string pingHost;                // "debugIP" of options.ini; empty: no ping
  int32_t pingPort = 0;
  // The two words an IDE's login must carry ("debugLogin" of options.ini);
  // the protocol's own words unless the settings name others.
  uint32_t loginWord1 = NetProtocol::kLoginWord1;
  uint32_t loginWord2 = NetProtocol::kLoginWord2;
};
extern SDebugSettings Debug_Settings;

struct SDebugTag {
  uint16_t kind;
  std::string text;
};

struct SDebugState {
  bool connected = false;
  bool paused = false;
  bool waiting = false;             // set at start-up until the IDE's first resume
  bool quitRequested = false;
  bool breakpointsReceived = false;
  std::vector<SDebugTag> tags;      // at most 4096 a frame
  bool tagsOverflowed = false;
  std::vector<float> fpsSamples;    // version-2 content: up to 128
  double fpsSum = 0;                // older content
  int32_t fpsFrames = 0;
  int32_t port = 0;                 // the port in use
};
extern SDebugState Debug_State;

constexpr size_t DEBUG_MAX_TAGS = 4096;
constexpr size_t DEBUG_MAX_FPS_SAMPLES = 128;

// The debug server, or null.
ztServer* Debug_Server();
// Whether a live debug server exists.
bool Debug_ServerRunning();
void Debug_SetPaused(bool paused);
void Debug_SetConnected(bool connected);
// The IDE's connection went: breakpoints cleared, the game resumed.
void Debug_ClientGone();
// The IDE's login was accepted.
void Debug_ClientLoggedIn(ztSocket* client);
void DebuggerDestroyIPSocket();
// Serves the debug server from a thread of its own while a blocking dialog
// holds the main thread.
void Debug_StartPollThread();
void Debug_StopPollThread();
// Handed every packet the logged-in IDE sends.
void Debug_ProcessPacket(ztSocket* client, const uint8_t* bytes, int32_t length);
// The pause loop and the per-frame service of the server.
bool Debug_ServerPauseLoop();
void Debug_ServerTick();
// The memory figure of the frame status.
uint32_t Debug_MemoryInUse();
