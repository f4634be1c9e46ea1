/*
 * Opens the debugger's server and services it from the per-frame tick, the pause loop or a
 * background thread. Processing requests changes Debug_State and VMStep, and the tick and pause
 * loop read these afterwards to start, resume or step the game. Until a debugger logs in, a UDP
 * socket can announce the runner twice a second. The tick also collects frame-rate samples while
 * the game runs.
 */
#include "network/debug_server.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_break.h"
#include "network/debug_game.h"
#include "network/debug_interface.h"
#include "network/net_server.h"
#include "network/net_table.h"
#include "network/net_socket.h"
#include "network/network_services.h"

SDebugSettings Debug_Settings;
SDebugState Debug_State;
SDebugGameHooks Debug_Game;

void Debug_SetGameHooks(const SDebugGameHooks& hooks) { Debug_Game = hooks; }

namespace {
ztServer* g_server = nullptr;
// The ping socket holds an entry of the socket table, as a script's would.
int32_t g_pingId = -1;
ztSocket* g_ping = nullptr;
int64_t g_lastPing = 0;
std::thread* g_pollThread = nullptr;
// Atomic because one thread sets it while the polling thread reads it.
std::atomic<bool> g_pollStop{false};

// The steady clock does not jump when the system time is changed, so intervals stay correct.
int64_t NowMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void DeleteServer() {
  if (g_server) {
    // The IDE's connections belong to the server alone: they go with it
    // (freed once no reader holds them).
    for (ztSocket*& client : g_server->m_Clients) {
      // The listener is passed over here. Each retired client's slot is nulled through the
      // reference, so the server no longer points at it when deleted.
      if (client && client != g_server->m_Listener && client->m_Debugger) {
        Network_Retire(client);
        client = nullptr;
      }
    }
  }
  delete g_server;
  g_server = nullptr;
}
}  // namespace

ztServer* Debug_Server() { return g_server; }
bool Debug_ServerRunning() { return g_server != nullptr; }

bool DbgServer_Init(int32_t port) {
  if (g_server) return true;
  g_server = new ztServer(false);
  g_server->m_BindHost = Debug_Settings.bindHost;
  // Tries five consecutive ports: a request for 6000 goes up to 6004.
  for (int attempt = 0; attempt < 5; ++attempt, ++port) {
    DebugConsole->Output("Creating Debugger server port:%d\n", port);
    if (g_server->Init(NET_TCP, port, 1, true) == 0) {
      DebugConsole->Output("[DbgServer]%d\n", port);
      // The reset has to come first, or it would wipe the port and flags set below.
      Debug_State = SDebugState{};
      Debug_State.port = port;
      // Waiting and paused start out together; the tick takes paused going false while waiting is
      // still true as the signal to start the game.
      Debug_State.waiting = true;
      Debug_State.paused = true;
      return true;
    }
  }
  return false;
}

void DbgServer_Destroy() {
  DeleteServer();
  DebuggerDestroyIPSocket();
}

namespace {

// The ping socket while its entry still holds it (the end of a run closes
// every entry).
ztSocket* PingSocket() {
  // The id alone is not enough: once the entry is closed it may hold another socket, so the
  // pointer is compared too.
  SSocketSlot* slot = Network_Slot(g_pingId);
  return slot != nullptr && g_ping != nullptr && slot->socket == g_ping ? g_ping : nullptr;
}

}  // namespace

void DebuggerCreateIPSocket() {
  if (Debug_Settings.pingHost.empty() || PingSocket()) return;
  DebugConsole->Output("DebuggerCreateIPSocket\n");
  g_pingId = Network_CreateSocket(NET_UDP);
  SSocketSlot* slot = Network_Slot(g_pingId);
  g_ping = slot != nullptr ? slot->socket : nullptr;
}

void DebuggerDestroyIPSocket() {
  if (g_pingId < 0) return;
  DebugConsole->Output("DebuggerDestroyIPSocket %d\n", g_pingId);
  // Destroys the entry only if it still holds the ping socket; otherwise a socket opened later
  // under the same id would be closed.
  if (PingSocket()) Network_DestroySocket(g_pingId);
  g_pingId = -1;
  g_ping = nullptr;
}

void Debug_SetPaused(bool paused) {
  if (Debug_Game.suspendProfiler) Debug_Game.suspendProfiler(paused);
  Debug_State.paused = paused;
  // The remembered step position is dropped on pausing and on resuming alike.
  VMStep.line = -1;
  VMStep.sourceText = nullptr;
}

void Debug_SetConnected(bool connected) {
  Debug_State.connected = connected;
  if (connected) {
    DebugConsole->Output("Debugger connected\n");
    return;
  }
  DebugConsole->Output("Debugger disconnected\n");
  // Frame limiting and profiling return to their normal state, since the IDE that changed them is
  // gone.
  if (Debug_Game.setFrameLimit) Debug_Game.setFrameLimit(true);
  if (Debug_Game.setProfiler) Debug_Game.setProfiler(false);
}

void Debug_ClientLoggedIn(ztSocket*) {
  Debug_SetConnected(true);
  // The debugger has found the runner, so announcing it can stop.
  DebuggerDestroyIPSocket();
}

// Breakpoints go first, so the resumed game cannot stop at one with nobody left to continue it.
// Clearing the pause also lets a running pause loop return.
void Debug_ClientGone() {
  VM_ClearBreakpoints();
  Debug_SetConnected(false);
  Debug_SetPaused(false);
  VMStep.mode = STEP_OFF;
}

bool Debug_ServerPauseLoop() {
  VMStep.breakRequested = false;
  VMStep.mode = STEP_OFF;
  Debug_State.paused = true;
  for (;;) {
    // Checked on every round, because the server can be destroyed while the loop runs.
    if (!g_server) {
      Debug_State.paused = false;
      return false;
    }
    {
      SNetworkBusy busy;
      g_server->Process();
    }
    // Tested before the pause flag, so a step is reported as a step even if the pause was lifted
    // in the same round.
    if (VMStep.mode >= 0) return true;
    if (!Debug_State.paused) return false;
    // The IDE is a person at a keyboard: give the core back between polls.
    std::this_thread::yield();
  }
}

void Debug_ServerTick() {
  if (!g_server) return;
  // Patches are lifted while requests are handled, so these meet the unpatched bytecode, and are
  // put back before anything can return.
  VM_RemoveBreakpointPatches();
  {
    SNetworkBusy busy;
    g_server->Process();
  }
  VM_ApplyBreakpointPatches();
  if (!g_server) return;
  if (Debug_State.waiting && !Debug_State.paused) {
    // Cleared before the hook runs, so a tick from within it cannot start the game twice.
    Debug_State.waiting = false;
    // Object-runtime games too (their start waits for the run when the
    // contact comes while the game is prepared).
    if (Debug_Game.startFirstRoom) Debug_Game.startFirstRoom();
    Debug_State.paused = false;
  }
  const int64_t now = NowMicros();
  if (g_pingId >= 0 && now - g_lastPing > 500000) {
    // Recorded before sending, so a failed send also waits out the half second.
    g_lastPing = now;
    DebugConsole->Output("PingIP %s Port:%d\n", Debug_Settings.pingHost.c_str(), Debug_Settings.pingPort);
    ztSocket* ping = PingSocket();
    if (ping != nullptr) {
      // The 8 is the length of the text without its terminator.
      const int sent = ping->SendTo(Debug_Settings.pingHost.c_str(), Debug_Settings.pingPort, "VNS:Ping", 8, true);
      DebugConsole->Output("---sent= %d\n", sent);
    }
  }
  if (!Debug_State.paused) {
    // Version 2 keeps single samples up to a cap and drops the rest; otherwise a sum and a count
    // suffice: frames at 60 and 30 give 90 over 2.
    if (Run_Version2) {
      if (Debug_State.fpsSamples.size() < DEBUG_MAX_FPS_SAMPLES) Debug_State.fpsSamples.push_back(Run_FpsReal);
    } else {
      Debug_State.fpsSum += Run_FpsReal;
      ++Debug_State.fpsFrames;
    }
  }
  // A requested quit waits until the debugger has disconnected. It stays last, as the server is
  // gone afterwards.
  if (!Debug_State.connected && Debug_State.quitRequested) {
    DebugConsole->Output("Killing debug server\n");
    Debug_State.quitRequested = false;
    DbgServer_Destroy();
  }
}

void Debug_PostEvent(int32_t kind, const char* text) {
  if (!g_server) return;
  if (Debug_State.tags.size() >= DEBUG_MAX_TAGS) {
    // The flag limits the notice to one until it is reset, however many events are dropped.
    if (!Debug_State.tagsOverflowed) {
      DebugConsole->Output("Tag name array exceeds max length of %i per frame (reduce calls to debug_event)\n",
                           int(DEBUG_MAX_TAGS));
      Debug_State.tagsOverflowed = true;
    }
    return;
  }
  std::string copy = text ? text : "";
  if (copy.size() > 511) copy.resize(511);
  // The kind keeps only its low 16 bits: 65537 is stored as 1.
  Debug_State.tags.push_back(SDebugTag{uint16_t(kind), std::move(copy)});
}

void Debug_StartPollThread() {
  // Runs even when no thread is started, matching the unconditional resume in
  // Debug_StopPollThread.
  if (Debug_Game.suspendProfiler) Debug_Game.suspendProfiler(true);
  if (g_pollThread || !g_server) return;
  VMStep.breakRequested = false;
  g_pollStop = false;
  g_pollThread = new std::thread([] {
    while (!g_pollStop.load()) {
      if (g_server) g_server->Process();
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  });
}

void Debug_StopPollThread() {
  if (Debug_Game.suspendProfiler) Debug_Game.suspendProfiler(false);
  if (!g_pollThread) return;
  g_pollStop = true;
  // The join can take a full sleep of 16 ms plus a running Process. It must precede the delete,
  // since destroying a joinable std::thread ends the program.
  g_pollThread->join();
  delete g_pollThread;
  g_pollThread = nullptr;
}

uint32_t Debug_MemoryInUse() {
  // The engine's allocations less the debugger's own output buffer.
  const int64_t used = MemoryManager::TotalAllocated() - int64_t(Debug_GetOutput().capacity());
  // Without the clamp, 1000 bytes in use less a capacity of 1200 would wrap to 4294967096.
  return uint32_t(used > 0 ? used : 0);
}
