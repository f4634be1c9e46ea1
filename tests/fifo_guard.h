// A bound on in-process calls that meet fifos: where a fault lets an open
// wait for the fifo's other end, the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs what; true when it returned within the bound. Past it, a guard opens
// each fifo at both ends for a moment, which releases an open waiting there
// (what a released writer writes is read away; a released reader then meets
// the end), so what returns and the test goes on to fail.
inline bool ReturnsWithin(std::chrono::milliseconds bound, const std::vector<std::string>& fifos,
                          const std::function<void()>& what) {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false, late = false;
  std::thread guard([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (changed.wait_for(lock, bound, [&] { return done; })) return;
    late = true;
    lock.unlock();
    std::vector<int> ends;
    for (const std::string& fifo : fifos) ends.push_back(open(fifo.c_str(), O_RDWR | O_NONBLOCK));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char drained[4096];
    for (const int end : ends) {
      if (end < 0) continue;
      while (read(end, drained, sizeof drained) > 0) {
      }
      close(end);
    }
  });
  // A released writer whose reader is gone must not end the test program.
  void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
  what();
  std::signal(SIGPIPE, previous);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  changed.notify_all();
  guard.join();
  return !late;
}
