// The fixture of the socket tests: Networking events recorded as a script
// would see them, and small peers written from the wire format.
#pragma once

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../library/library_call.h"
#include "foundation/text.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/ds_map.h"
#include "library/library_services.h"
#include "network/net_protocol.h"
#include "network/net_socket.h"
#include "network/net_server.h"
#include "network/net_table.h"
#include "network/network_functions.h"

namespace nettest {

using namespace libtest;
using namespace NetProtocol;

// One Networking event as a script sees it: its keys' values and the buffer's bytes.
struct SEvent {
  // Text and numbers share one map as strings; Real turns a number back.
  std::map<std::string, std::string> values;
  std::string bytes;
  // A missing key gives -999 instead of the exception at() would throw, so a comparison on it
  // simply fails.
  double Real(const char* key) const { return values.count(key) ? std::stod(values.at(key)) : -999; }
};
// Inline, so all test files that include this header share one list, in the order the events came.
inline std::vector<SEvent> g_Events;

// Takes the place of the script's event. Async_LoadMap names the map that describes the event, and
// its values and bytes are copied out here, so tests can look at them after the map and buffer are
// gone.
inline void RecordEvent(bool) {
  SEvent e;
  CDsMap* map = DsMap_Get(Async_LoadMap);
  // A failure leaves only this function: the event goes unrecorded, but the test itself runs on.
  ASSERT_NE(map, nullptr);
  for (const char* key : {"type", "id", "socket", "port", "other_port", "ip", "buffer", "size", "succeeded"}) {
    SValue k{};
    SValue_SetString(k, key);
    if (SValue* v = map->FindValue(k)) e.values[key] = v->kind == VALUE_STRING ? TextOf(*v) : std::to_string(v->val);
    SValue_Clear(k);
  }
  if (e.values.count("buffer"))
    if (IBuffer* b = Buffer_Get(int32_t(e.Real("buffer")))) e.bytes.assign(reinterpret_cast<char*>(b->m_pData), size_t(e.Real("size")));
  g_Events.push_back(e);
}

// Frames a payload with three words: the magic, the header length 12 and the payload length. A
// payload of 5 bytes gives a packet of 17.
inline std::string Packet(const std::string& payload) {
  std::string p(12, '\0');
  PutWord(reinterpret_cast<uint8_t*>(p.data()), kPacketMagic);
  PutWord(reinterpret_cast<uint8_t*>(p.data()) + 4, 12);
  PutWord(reinterpret_cast<uint8_t*>(p.data()) + 8, uint32_t(payload.size()));
  return p + payload;
}

struct Network : LibraryTest {
  TNetworkEventRunner saved = nullptr;
  void SetUp() override {
    LibraryTest::SetUp();
    Buffer_FreeAll();
    Network_CloseAll();
    g_Events.clear();
    saved = Network_GetEventRunner();
    Network_SetEventRunner(RecordEvent);
    Network_Settings = SNetworkSettings{};
  }
  void TearDown() override {
    // Sockets are closed while the recorder is still set, so an event raised by closing would not
    // reach the restored runner.
    Network_CloseAll();
    Network_SetEventRunner(saved);
    Network_Settings = SNetworkSettings{};
    LibraryTest::TearDown();
  }
  // Asks the system for the bound port, which sits in a different structure for IPv6 and IPv4 and
  // is stored in network byte order.
  static int32_t PortOf(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
  }
  // Port 0 lets the system pick a free port, so tests do not collide; ServerPort then finds out
  // which one it was.
  int32_t Server(bool raw, int32_t kind = 0, int32_t maximum = 8) {
    const double id = CallReal(raw ? F_NETWORK_Create_Server_Raw : F_NETWORK_Create_Server,
                               {Real(kind), Real(0), Real(maximum)});
    EXPECT_GE(id, 0);
    return int32_t(id);
  }
  // The id indexes the slot table directly, so it must be one that Server returned for a live
  // server.
  int32_t ServerPort(int32_t id) { return PortOf(Network_Slots[id].server->m_Listener->m_Descriptor); }
  // The kernel completes the handshake for a listening socket, so this blocking connect returns
  // before the server is polled. The caller closes the descriptor.
  static int Dial(int32_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  // Polls until the test holds or a generous number of frames passed.
  template <typename F>
  bool PollUntil(F&& done) {
    // Polls before each test, so at least one poll happens even if the condition already holds;
    // 4000 rounds of 1 ms give it four seconds or more.
    for (int i = 0; i < 4000; ++i) {
      Network_Poll();
      if (done()) return true;
      usleep(1000);
    }
    return false;
  }
  // Gathers n bytes across as many reads as it takes, for 300 at least 256 + 44, and never takes
  // more, so later bytes stay in the socket. After 5 seconds of silence, a close or an error it
  // returns what it has, so a short result means failure.
  static std::string ReadN(int fd, size_t n) {
    std::string out;
    char chunk[256];
    while (out.size() < n) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      const ssize_t r = recv(fd, chunk, std::min(sizeof chunk, n - out.size()), 0);
      if (r <= 0) break;
      out.append(chunk, size_t(r));
    }
    return out;
  }
  // Builds the login as four words in 16 bytes, for a peer that dials in without the engine's own
  // client code.
  static std::string Login() {
    std::string l(16, '\0');
    auto* b = reinterpret_cast<uint8_t*>(l.data());
    PutWord(b, kLoginWord1);
    PutWord(b + 4, kLoginWord2);
    PutWord(b + 8, 16);
    PutWord(b + 12, 0);
    return l;
  }
};

}  // namespace nettest
