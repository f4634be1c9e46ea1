#include "foundation/timing.h"

#include <unistd.h>

#include <atomic>
#include <ctime>

namespace {
// Microseconds are computed straight from the monotonic clock's seconds and
// nanoseconds: no tick-to-time scale factor is involved.
int64_t MonotonicMicros() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

std::atomic<bool> g_started{false};
std::atomic<int64_t> g_origin{0};
// The stepped clock of reproducible runs: microseconds since Timing_Init,
// one more at every reading; waits and sleeps add their length at once.
std::atomic<bool> g_stepped{false};
std::atomic<int64_t> g_steppedNow{0};
}  // namespace

void Timing_Init() {
  g_origin = MonotonicMicros();
  g_steppedNow = 0;
  g_started = true;
}

void Timing_UseSteppedClock(bool on) { g_stepped = on; }

int64_t Timing_Time() {
  if (!g_started) return 0;
  if (g_stepped) return g_steppedNow.fetch_add(1) + 1;
  return MonotonicMicros() - g_origin;
}

int64_t Timing_Origin() { return g_origin; }

// Both waits measure with the monotonic clock itself, so they also end when
// called before Timing_Init.
void Timing_Sleep(int64_t us) {
  if (us <= 0) return;
  if (g_stepped) {
    g_steppedNow += us;
    return;
  }
  int64_t remaining = us;
  do {
    int64_t start = MonotonicMicros();
    usleep(useconds_t(remaining < 0x7FFFFFFF ? remaining : 0x7FFFFFFF));
    remaining -= MonotonicMicros() - start;
  } while (remaining >= 1);
}

void Timing_BusyWait(int64_t us) {
  if (g_stepped) {
    if (us > 0) g_steppedNow += us;
    return;
  }
  int64_t start = MonotonicMicros();
  while (MonotonicMicros() - start < us) {
  }
}

void CFrameTimer::Init(double rate) {
  m_targetRate = rate;
  Reset();
}

void CFrameTimer::Reset() {
  m_accumulated = 0;
  m_lastTime = m_targetRate > 0.0 ? Timing_Time() : 0;
  m_lastDelta = 0;
  m_paused = 0;
}

void CFrameTimer::Advance() {
  int64_t now = m_targetRate > 0.0 ? m_lastTime + int64_t(1000000.0 / m_targetRate) : Timing_Time();
  m_lastDelta = now - m_lastTime;
  if (m_paused == 0) m_accumulated += m_lastDelta;
  m_lastTime = now;
}

double CFrameTimer::GetFPS() const {
  if (m_targetRate > 0.0) return m_targetRate;
  if (m_lastDelta < 1) return 30.0;
  return 1000000.0 / double(m_lastDelta);
}
