// The engine's microsecond clock and the frame timer.
#pragma once

#include <cstdint>

// Starts the clock; the runner calls it once at start-up. Until then
// Timing_Time answers 0.
void Timing_Init();
// Microseconds since Timing_Init, from the system's monotonic clock. Any thread.
int64_t Timing_Time();
// The clock's absolute microsecond count at Timing_Init (randomize adds it to
// Timing_Time to get an absolute time).
int64_t Timing_Origin();
// Sleeps until us microseconds have passed, sleeping again after an early wake.
void Timing_Sleep(int64_t us);
// Spins on the clock, without sleeping, until us microseconds have passed.
void Timing_BusyWait(int64_t us);
// The stepped clock (vantor --fake-clock): Timing_Time then counts from 0 at
// Timing_Init and answers one microsecond more at every reading, and the
// sleep and the busy wait move it on by their length without waiting, so a
// run sees the same times whatever the machine does.
void Timing_UseSteppedClock(bool on);

// Counts frames either at a fixed target rate (each tick one period) or, with
// a rate of 0 or less, by the clock.
class CFrameTimer {
 public:
  explicit CFrameTimer(double rate = 0.0) { Init(rate); }

  // Sets the target rate (frames per second) and resets.
  void Init(double rate);
  // Accumulated 0, no last duration, not paused; the last tick is now for a
  // fixed rate, else 0. The rate stays.
  void Reset();
  // One tick.
  void Advance();
  double GetFPS() const;

  int64_t m_accumulated = 0;  // microseconds
  int64_t m_lastTime = 0;     // time of the last tick, microseconds
  int32_t m_paused = 0;       // non-zero: ticks do not accumulate
  double m_targetRate = 0.0;  // frames per second; 0 or less: measured
  int64_t m_lastDelta = 0;    // duration of the last tick, microseconds
};
