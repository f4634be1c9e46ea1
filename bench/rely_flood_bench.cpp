// Reliable datagrams from spoofed senders: 10k, 100k and 1M datagrams, each
// from a sender not seen before, checked and recorded as the network poll
// does. Prints the time per datagram, the peers kept and the growth of the
// process's peak resident memory.
//
//   rely_flood_bench [count...]   (default: 10000 100000 1000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "foundation/timing.h"
#include "network/net_protocol.h"
#include "network/net_reliable.h"
#include "peak_memory.h"

int main(int argc, char** argv) {
  std::vector<long> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
  if (counts.empty()) counts = {10000, 100000, 1000000};
  Timing_Init();
  std::vector<uint8_t> datagram(12 + 64, 'x');
  NetProtocol::PutWord(datagram.data() + 4, NetProtocol::kRelyReliable);
  NetProtocol::PutWord(datagram.data() + 8, 7);
  NetProtocol::PutWord(datagram.data(), CRC32_Compute(datagram.data() + 4, int32_t(datagram.size()) - 4));
  std::printf("%10s %12s %8s %14s\n", "datagrams", "ns/datagram", "peers", "peak KiB added");
  for (long count : counts) {
    Rely_Reset();
    const long before = PeakKiB();
    char sender[32];
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
      std::snprintf(sender, sizeof sender, "10.%ld.%ld.%ld", (i >> 16) & 255, (i >> 8) & 255, i & 255);
      Rely_Receive(0, datagram.data(), int32_t(datagram.size()), sender, int32_t(1000 + i % 50000));
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("%10ld %12.0f %8d %14ld\n", count, ns / double(count), Rely_PeerCount(), PeakKiB() - before);
  }
  return 0;
}
