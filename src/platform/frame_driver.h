// The GL view's frame driver: a display link that fires every
// interval / display rate seconds, or a repeating timer of 1/120 s where no
// display link drives the frames. The host's loop asks it whether a frame is
// due; its clock is Timing_Time unless a test sets another. Main thread only.
#pragma once

#include <cstdint>

using TFrameDriverClock = int64_t (*)();

class CFrameDriver {
 public:
  // Starts driving frames (nothing while running): the first frame is due at once.
  void Start();
  // Stops driving frames (nothing while stopped).
  void Stop();
  bool IsAnimating() const { return m_Animating; }

  int32_t AnimationFrameInterval() const { return m_Interval; }
  // Values below 1 and the current value change nothing; another value is
  // kept and, while running, the driver restarts with it.
  void SetAnimationFrameInterval(int32_t interval);

  // Which of the two drives the frames; a change restarts a running driver.
  bool UsesDisplayLink() const { return m_UseDisplayLink; }
  void SetUseDisplayLink(bool on);
  bool DisplayLinkSupported() const { return m_DisplayLinkSupported; }
  void SetDisplayLinkSupported(bool on) { m_DisplayLinkSupported = on; }

  // Microseconds between two frames: the link's interval at the display
  // rate, else the timer's 1/120 s.
  int64_t PeriodMicroseconds() const;
  // True when a frame is due now; the next one is then due one period later
  // (or one period from now when the loop fell behind).
  bool FrameDue();
  // When the next frame is due (the driver's clock, microseconds).
  int64_t NextFrameTime() const { return m_NextFrame; }

  // How often the driver was started and stopped (restarts included).
  int32_t Starts() const { return m_Starts; }
  int32_t Stops() const { return m_Stops; }

  void SetClock(TFrameDriverClock clock) { m_Clock = clock; }

 private:
  int64_t Now() const;

  bool m_Animating = false;
  bool m_DisplayLinkSupported = false;
  bool m_UseDisplayLink = false;
  int32_t m_Interval = 1;
  int64_t m_NextFrame = 0;
  int32_t m_Starts = 0;
  int32_t m_Stops = 0;
  TFrameDriverClock m_Clock = nullptr;
};

// Frames per second a display link asks for: the display rate rounded to a
// whole number, divided by the interval (integer division).
int32_t FrameDriver_PreferredFramesPerSecond(float displayRate, int32_t interval);

// The GL view's driver.
extern CFrameDriver GLView_FrameDriver;
