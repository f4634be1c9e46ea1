/*
 * Paces frames by a deadline: Start makes a frame due at once, and each poll of FrameDue that
 * finds one moves the deadline on by the current period. Changing the interval or the source while
 * running stops and starts the driver, so a frame is due again immediately.
 */
#include "platform/frame_driver.h"

#include "foundation/timing.h"
#include "platform/platform_frame.h"

CFrameDriver GLView_FrameDriver;

namespace {

constexpr int64_t kTimerPeriod = 1000000 / 120;

}  // namespace

int64_t CFrameDriver::Now() const { return m_Clock != nullptr ? m_Clock() : Timing_Time(); }

void CFrameDriver::Start() {
  if (m_Animating) return;
  m_Animating = true;
  m_NextFrame = Now();
  ++m_Starts;
}

void CFrameDriver::Stop() {
  if (!m_Animating) return;
  m_Animating = false;
  ++m_Stops;
}

void CFrameDriver::SetAnimationFrameInterval(int32_t interval) {
  if (interval < 1 || interval == m_Interval) return;
  m_Interval = interval;
  if (m_Animating) {
    Stop();
    Start();
  }
}

void CFrameDriver::SetUseDisplayLink(bool on) {
  on = on && m_DisplayLinkSupported;
  if (on == m_UseDisplayLink) return;
  m_UseDisplayLink = on;
  if (m_Animating) {
    Stop();
    Start();
  }
}

int64_t CFrameDriver::PeriodMicroseconds() const {
  if (!m_UseDisplayLink) return kTimerPeriod;
  const int32_t fps = FrameDriver_PreferredFramesPerSecond(Platform_DisplayRefreshRate, m_Interval);
  // An interval above the display rate divides to 0; the timer's period then stands in.
  return fps > 0 ? 1000000 / fps : kTimerPeriod;
}

bool CFrameDriver::FrameDue() {
  if (!m_Animating) return false;
  const int64_t now = Now();
  if (now < m_NextFrame) return false;
  const int64_t period = PeriodMicroseconds();
  // With a deadline of 10000 and a period of 8333, polling at 12000 sets 18333; polling at 30000
  // drops the missed frames and sets 38333.
  m_NextFrame += period;
  if (m_NextFrame <= now) m_NextFrame = now + period;
  return true;
}

int32_t FrameDriver_PreferredFramesPerSecond(float displayRate, int32_t interval) {
  if (interval < 1) interval = 1;
  return int32_t(displayRate + 0.5f) / interval;
}
