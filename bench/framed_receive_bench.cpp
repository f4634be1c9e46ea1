// The stream reader on framed packets, through socket pairs as the network
// poll reads a script socket: (1) one packet of 1, 4 and 16 MiB (the largest
// a peer may announce) written in 4 KiB pieces, read between the pieces;
// MB/s of the whole receive and delivery; (2) 63 sockets whose peers each
// send one header announcing the largest packet and nothing more; the peak
// memory that adds.
//
//   framed_receive_bench [MiB...]   (default: 1 4 16)
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/timing.h"
#include "network/net_protocol.h"
#include "network/net_socket.h"
#include "peak_memory.h"

namespace {

std::vector<uint8_t> Header(uint32_t length) {
  std::vector<uint8_t> header(NetProtocol::kPacketHeaderSize);
  NetProtocol::PutWord(header.data(), NetProtocol::kPacketMagic);
  NetProtocol::PutWord(header.data() + 4, NetProtocol::kPacketHeaderSize);
  NetProtocol::PutWord(header.data() + 8, length);
  return header;
}

// Seconds to receive one packet of the size written in pieces (at most the largest).
double ReceiveOne(size_t bytes) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0) return -1;
  std::vector<uint8_t> packet = Header(uint32_t(bytes));
  packet.resize(packet.size() + bytes, 'x');
  ztSocket reader(pair[1], NET_TCP, true);
  constexpr size_t kPiece = 4096;
  const auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < packet.size();) {
    const size_t n = packet.size() - at < kPiece ? packet.size() - at : kPiece;
    const ssize_t sent = send(pair[0], packet.data() + at, n, MSG_NOSIGNAL);
    if (sent > 0) at += size_t(sent);
    reader.ReadFramed(nullptr);
  }
  while (reader.m_Expected != 0) reader.ReadFramed(nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(pair[0]);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atol(argv[i]));
  if (sizes.empty()) sizes = {1, 4, 16};
  Timing_Init();
  std::printf("%8s %10s\n", "MiB", "MB/s");
  for (long mib : sizes) {
    const size_t bytes = size_t(mib) << 20;
    if (int64_t(bytes) > Network_Settings.maxMessageBytes) {
      std::printf("%8ld %10s\n", mib, "refused");
      continue;
    }
    const double seconds = ReceiveOne(bytes);
    std::printf("%8ld %10.0f\n", mib, seconds > 0 ? double(bytes) / 1e6 / seconds : 0.0);
  }
  constexpr int kSockets = 63;
  const long before = PeakKiB();
  std::vector<int> peers;
  std::vector<std::unique_ptr<ztSocket>> readers;
  const std::vector<uint8_t> header = Header(uint32_t(Network_Settings.maxMessageBytes));
  for (int i = 0; i < kSockets; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0) break;
    peers.push_back(pair[0]);
    readers.push_back(std::make_unique<ztSocket>(pair[1], NET_TCP, true));
    if (write(pair[0], header.data(), header.size()) != ssize_t(header.size())) break;
    readers.back()->ReadFramed(nullptr);
  }
  std::printf("%d headers announcing %lld bytes each: peak KiB added %ld\n", int(readers.size()),
              (long long)Network_Settings.maxMessageBytes, PeakKiB() - before);
  readers.clear();
  for (int fd : peers) close(fd);
  return 0;
}
