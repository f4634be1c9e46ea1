// Least bodies of the frame loop: the run opens with the first room started,
// and each frame does nothing until the step lands.
#include "runner/game_loop.h"

#include "foundation/console.h"
#include "runner/room_switch.h"
#include "runner/run_state.h"
#include "world/object_types.h"

bool Run_FrameLimiting = true;

void StartGame() {
  Object_BuildEventLists();
  Run_StartFirstRoom();
}
void EndGame() {
  EndRoom(true);
  Run_DeleteRunningRooms();
}

void Run_Start() {
  if (!Run_Active) {
    Run_Active = true;
    if (!Run_DebuggerStarted) StartGame();
  }
  Run_Active = true;
  ReleaseConsole->Output("**********************************.\n");
  ReleaseConsole->Output("Entering main loop.\n");
  ReleaseConsole->Output("**********************************.\n");
}

int32_t RunnerProcessFrame() { return 60; }

CFrameTimer Run_FrameTimer;

void Game_SetSpeed(double framesPerSecond) { Run_FrameTimer.Init(framesPerSecond); }
