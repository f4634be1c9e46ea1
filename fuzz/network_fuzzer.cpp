// libFuzzer target over what a peer sends: the first byte picks the path.
// Even: the bytes arrive on a stream socket (a socket pair) read by the
// stream reader as a script socket reads it, in chunks of the second byte's
// size. Odd: the bytes are one datagram, checked by the reliable layer and
// delivered. Every delivered message is a new buffer, freed at once.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "fuzz_support.h"
#include "library/buffer_table.h"
#include "network/net_reliable.h"
#include "network/net_socket.h"
#include "network/net_table.h"

namespace {

bool Setup() {
  fuzz::QuietRunner();
  // The reader closes its end of a stream it refuses: the rest of the input
  // written to that end must fail with EPIPE, not end the process.
  signal(SIGPIPE, SIG_IGN);
  Network_Settings.maxMessageBytes = 1 << 20;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size < 2) return 0;
  const bool stream = (data[0] & 1) == 0;
  const size_t chunk = data[1] ? data[1] : 1;
  data += 2;
  size -= 2;
  if (stream) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0) return 0;
    ztSocket socket(pair[1], NET_TCP, true);
    for (size_t at = 0; at < size; at += chunk) {
      const size_t n = size - at < chunk ? size - at : chunk;
      if (write(pair[0], data + at, n) < 0) break;
      socket.ReadFramed(nullptr);
    }
    close(pair[0]);
    socket.ReadFramed(nullptr);
  } else {
    ztSocket socket(NET_UDP);
    const int32_t length = int32_t(size);
    const uint8_t* payload = Rely_Receive(0, data, length, "127.0.0.1", 1);
    if (payload) socket.Deliver(int32_t(data + length - payload), payload);
    socket.Deliver(length, data);
  }
  Rely_Reset();
  Buffer_FreeAll();
  fuzz::ResetErrors();
  return 0;
}
