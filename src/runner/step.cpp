#include "runner/step.h"

#include "drawing/drawing_frame.h"
#include "drawing/sprite.h"
#include "extensions/game_classes.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "interpreter/vm_gc.h"
#include "network/network_frame.h"
#include "platform/platform_frame.h"
#include "platform/view_controller.h"
#include "runner/event_passes.h"
#include "runner/game_loop.h"
#include "runner/input_passes.h"
#include "runner/profiler.h"
#include "runner/saved_game.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/world_frame.h"

bool Run_DrawEnabled = true;
int32_t Run_StepCount = 0;
int64_t Run_StepTime = 0;

namespace {

// Run_AdvanceImageIndex with the Animation End event looked up through a
// lookup kept for the walk (the instances of one type follow one another).
void AdvanceImageIndex(CGameInstance* instance, SFoundEvent& animationEnd) {
  CSprite* sprite = instance->m_spriteIndex >= 0 ? Sprite_Get(instance->m_spriteIndex) : nullptr;
  // A skeleton is posed by its frame: its box is taken again after the
  // advance. (Only a skeleton sprite's box is its skeleton's: the side
  // record is read for those alone.)
  if (sprite && sprite->m_kind == CSprite::kSkeleton && instance->ExtrasRead().skeleton) instance->MarkMoved();
  if (Run_Version2 && sprite) {
    if (sprite->m_speedType == 1) {
      instance->m_imageIndex += sprite->m_playbackSpeed * instance->m_imageSpeed;
    } else {
      const float fps = static_cast<float>(Run_FrameTimer.GetFPS());
      if (fps != 0) instance->m_imageIndex += instance->m_imageSpeed * (sprite->m_playbackSpeed / fps);
    }
  } else {
    instance->m_imageIndex += instance->m_imageSpeed;
  }
  // A skeleton sprite wraps at the frames of its instance's animation.
  const int32_t frames =
      !sprite ? 0 : sprite->m_kind == CSprite::kSkeleton ? instance->GetImageNumber() : sprite->m_frameCount;
  if (static_cast<int64_t>(instance->m_imageIndex) >= frames) {
    instance->m_imageIndex -= static_cast<float>(frames);
  } else if (instance->m_imageIndex < 0) {
    instance->m_imageIndex += static_cast<float>(frames);
  } else {
    return;
  }
  // An instance without a sprite ends its animation every step: the lookup
  // kept for the walk answers without a call while it holds.
  if (animationEnd.generation != Object_EventGeneration || animationEnd.object != instance->m_objectIndex)
    animationEnd.Find(instance->m_objectIndex, EVENT_OTHER, 7);
  if (animationEnd.event) PerformFoundEvent(instance, instance, animationEnd, EVENT_OTHER, 7);
}

}  // namespace

void Run_AdvanceImageIndex(CGameInstance* instance) {
  SFoundEvent animationEnd;
  AdvanceImageIndex(instance, animationEnd);
}

namespace {

// UpdateActiveLists under its profiler marker.
void ProfiledUpdateActiveLists() {
  CProfileScope profile(PROFILE_MARKER, PROFILE_UPDATE_ACTIVE_LISTS);
  UpdateActiveLists();
}

// The pending lists of the phase, then whether a room change stops the step.
bool PhaseEnds() {
  ProfiledUpdateActiveLists();
  return Run_PendingRoom != -1 || !Run_Room;
}

}  // namespace

void DoAStep() {
  const int64_t now = Timing_Time();
  Run_DeltaTime = now - Run_StepTime;
  Run_StepTime = now;
  VM_CollectGarbage(nullptr);
  Object_FreeRetired();
  Run_ProcessQueuedLoad();
  IO_Update();
  Tilt_Tick();
  Ads_Tick();
  Zanthe_UpdatePauseEvent();
  if (!Run_Room) return;

  bool anyTimeline = false, anyPath = false;
  SFoundEvent animationEnd;
  Run_Room->WalkActive([&](CGameInstance* i) {
    i->m_xprevious = i->m_x;
    i->m_yprevious = i->m_y;
    i->m_pathPositionPrevious = i->m_pathPosition;
    AdvanceImageIndex(i, animationEnd);
    anyTimeline = anyTimeline || i->m_timelineRunning;
    anyPath = anyPath || i->m_pathIndex >= 0;
  });
  Room_UpdateLayerAnimation(Run_Room);

  HandleStep(EVENT_STEP_BEGIN);
  if (PhaseEnds()) return;
  Network_Poll();
  if (PhaseEnds()) return;
  if (anyTimeline) HandleTimelines();
  if (PhaseEnds()) return;
  HandleAlarm();
  if (PhaseEnds()) return;
  HandleKeyboard();
  if (PhaseEnds()) return;
  HandleInputHook(0);
  if (PhaseEnds()) return;
  HandleMouse();
  if (PhaseEnds()) return;
  HandleStep(EVENT_STEP_NORMAL);
  if (PhaseEnds()) return;
  const bool physicsStepped = HandleInstanceMovement(anyPath);
  if (PhaseEnds()) return;
  HandleOther();
  if (PhaseEnds()) return;
  HandleAsync();
  if (PhaseEnds()) return;
  if (!physicsStepped) HandleCollision();
  if (PhaseEnds()) return;
  HandleStep(EVENT_STEP_END);
  if (PhaseEnds()) return;
  Particle_UpdateAll();

  // Every place that marks an instance counts and lists it: no count, nothing to remove.
  if (Instance_RemovedCount > 0) Run_Room->RemoveMarkedInstances();
  if (Run_DrawEnabled) {
    Room_Draw(Run_Room);
    ProfiledUpdateActiveLists();
  }
  Run_Room->ScrollBackgrounds();
  ProfiledUpdateActiveLists();
  ++Run_StepCount;
}
