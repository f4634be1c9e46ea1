/*
 * Turns host texts into socket addresses and uses them to connect streams, send datagrams and
 * broadcast. Whether the network is IPv6 only decides the address family, and with it the kind of
 * record Resolve fills in and the sockets made here. Resolve leaves the port at zero, so its
 * callers add it before the address goes to the system. Descriptors are made on first use, for a
 * socket that has none. Failures come back as codes, with resolver and connect errors also left in
 * Network_LastError.
 */
#include "network/net_address.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/console.h"
#include "foundation/timing.h"
#include "network/net_socket.h"

namespace ztSocketM {
namespace {

// Negative lets the interfaces decide; 1 forces IPv6, and 0 or a larger value forces IPv4.
int32_t g_ForcedFamily = -1;
int32_t g_LastLogged = -1;

// The family must already be set, since it selects the record whose port is written. The port is
// cut to 16 bits, so 70000 would become 4464.
void SetPort(sockaddr_storage& address, int32_t port) {
  if (address.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(uint16_t(port));
  else
    reinterpret_cast<sockaddr_in&>(address).sin_port = htons(uint16_t(port));
}

std::string NumericText(const sockaddr_storage& address) {
  char text[64] = {};
  if (address.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  else
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  return text;
}

// The default interface of the loopback-only test runs: the first one up that is not the loopback.
unsigned DefaultInterface() {
  ifaddrs* list = nullptr;
  unsigned index = 0;
  if (getifaddrs(&list) != 0) return 0;
  // if_nametoindex gives 0 when it fails, and the loop then moves on to the next interface. A
  // final 0 means none was found.
  for (ifaddrs* a = list; a && !index; a = a->ifa_next)
    if ((a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK)) index = if_nametoindex(a->ifa_name);
  freeifaddrs(list);
  return index;
}

}  // namespace

void ForceNetworkFamily(int32_t family) { g_ForcedFamily = family; }

bool IsIPv6Network() {
  bool v6 = false;
  if (g_ForcedFamily >= 0) {
    v6 = g_ForcedFamily == 1;
  } else {
    ifaddrs* list = nullptr;
    bool has4 = false, has6 = false;
    if (getifaddrs(&list) == 0) {
      for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (a->ifa_addr->sa_family == AF_INET) has4 = true;
        if (a->ifa_addr->sa_family == AF_INET6) has6 = true;
      }
      freeifaddrs(list);
    }
    // One IPv4 address is enough to choose IPv4, and so is finding no address at all or failing to
    // list the interfaces.
    v6 = !has4 && has6;
  }
  // Said once, and again whenever the answer changes.
  if (g_LastLogged != int32_t(v6)) {
    g_LastLogged = int32_t(v6);
    DebugConsole->Output(v6 ? "Network is IPv6\n" : "Network is IPv4\n");
  }
  return v6;
}

std::string MappedText(uint32_t ipv4) {
  char text[64];
  snprintf(text, sizeof text, "0000:0000:0000:0000:0000:FFFF:%04x:%04x", unsigned(ipv4 >> 16),
           unsigned(ipv4 & 0xFFFF));
  return text;
}

// On an IPv4 network a dotted address is parsed directly and a name goes to the resolver. On an
// IPv6 network an IPv6 result is preferred, and an IPv4 one is rewritten as a mapped address so
// that an IPv6 socket can use it. The output is usable only when true is returned.
bool Resolve(const char* host, sockaddr_storage& out, socklen_t& length) {
  memset(&out, 0, sizeof out);
  if (!host) host = "";
  if (strcmp(host, "localhost") == 0) host = "127.0.0.1";
  addrinfo* results = nullptr;
  if (!IsIPv6Network()) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(out);
    v4.sin_family = AF_INET;
    length = sizeof(sockaddr_in);
    if (inet_pton(AF_INET, host, &v4.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;  // only IPv4 results fit the record
    const int code = getaddrinfo(host, nullptr, &hints, &results);
    if (code != 0 || !results) {
      // A lookup that succeeds without results has code 0, so EAI_NONAME takes its place to keep
      // the error from reading as success.
      Network_LastError = code ? code : EAI_NONAME;
      return false;
    }
    v4.sin_addr = reinterpret_cast<sockaddr_in*>(results->ai_addr)->sin_addr;
    freeaddrinfo(results);
    return true;
  }
  length = sizeof(sockaddr_in6);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  if (!strstr(host, "://")) hints.ai_flags = AI_NUMERICHOST;
  int code = getaddrinfo(host, nullptr, &hints, &results);
  if (code != 0 || !results) {
    Network_LastError = code ? code : EAI_NONAME;
    return false;
  }
  const addrinfo* last6 = nullptr;
  const addrinfo* last4 = nullptr;
  // Later entries overwrite earlier ones, so the last usable result of each family wins. The
  // length test protects the copy and the cast below from a short record.
  for (const addrinfo* r = results; r; r = r->ai_next) {
    if (r->ai_family == AF_INET6 && r->ai_addrlen >= sizeof(sockaddr_in6)) last6 = r;
    if (r->ai_family == AF_INET && r->ai_addrlen >= sizeof(sockaddr_in)) last4 = r;
  }
  bool ok = false;
  if (last6) {
    memcpy(&out, last6->ai_addr, sizeof(sockaddr_in6));
    ok = true;
  } else if (last4) {
    const uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(last4->ai_addr)->sin_addr.s_addr);
    const std::string mapped = MappedText(ip);
    addrinfo hints6{};
    hints6.ai_family = AF_INET6;
    addrinfo* again = nullptr;
    // The mapped text is itself numeric, so this call only parses it into an IPv6 record and needs
    // no name lookup.
    code = getaddrinfo(mapped.c_str(), nullptr, &hints6, &again);
    if (code == 0 && again && again->ai_family == AF_INET6) {
      memcpy(&out, again->ai_addr, sizeof(sockaddr_in6));
      ok = true;
    } else {
      Network_LastError = code ? code : EAI_NONAME;
    }
    if (again) freeaddrinfo(again);
  }
  freeaddrinfo(results);
  return ok;
}

std::string ResolveToText(const char* host) {
  sockaddr_storage address;
  socklen_t length;
  if (!Resolve(host, address, length)) return {};
  return NumericText(address);
}

bool ResolveWithPort(const char* host, int32_t port, sockaddr_storage& out, socklen_t& length) {
  if (!Resolve(host, out, length)) return false;
  if (out.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6&>(out).sin6_port = htons(uint16_t(port));
  else
    reinterpret_cast<sockaddr_in&>(out).sin_port = htons(uint16_t(port));
  return true;
}

socklen_t AnyAddress(int32_t port, sockaddr_storage& out) {
  memset(&out, 0, sizeof out);
  if (IsIPv6Network()) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_any;
    v6.sin6_port = htons(uint16_t(port));
    return sizeof(sockaddr_in6);
  }
  auto& v4 = reinterpret_cast<sockaddr_in&>(out);
  v4.sin_family = AF_INET;
  v4.sin_addr.s_addr = htonl(INADDR_ANY);
  v4.sin_port = htons(uint16_t(port));
  return sizeof(sockaddr_in);
}

// Connects in non-blocking mode even when the caller is to wait, because that lets poll bound the
// wait. With nonBlockingConnects a result of 0 means started, not connected. A failure after the
// descriptor exists closes it and sets it to -1, so a later call makes a fresh one.
int32_t Connect(ztSocket* socket, const char* host, int32_t port) {
  socket->m_Port = port;
  sockaddr_storage address;
  socklen_t length;
  if (!Resolve(host, address, length)) return Network_LastError;
  SetPort(address, port);
  const std::string text = NumericText(address);
  snprintf(socket->m_Address, sizeof socket->m_Address, "%s", text.c_str());
  if (address.ss_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6&>(address).sin6_scope_id = DefaultInterface();
    printf("Client address is %s\n", socket->m_Address);
    fflush(stdout);
  }
  socket->m_IPv6 = address.ss_family == AF_INET6;
  if (socket->m_Descriptor < 0) {
    socket->m_Descriptor = ::socket(socket->m_IPv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket->m_Descriptor < 0) return Network_LastError = -1;
  }
  const int fd = socket->m_Descriptor;
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // EINPROGRESS is the normal answer of a non-blocking connect that is still running, not a
  // failure.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
    DebugConsole->Output("socket error connecting %d\n", errno);
    close(fd);
    socket->m_Descriptor = -1;
    return Network_LastError = -1;
  }
  Network_LastError = 0;
  if (Network_Settings.nonBlockingConnects) {
    socket->m_Connecting = true;
    socket->m_ConnectStart = Timing_Time();
    return 0;
  }
  // The connect time-out, or the socket's write time-out when a script set a shorter one.
  int32_t waitMs = Network_Settings.connectTimeoutMs < 0 ? 0 : Network_Settings.connectTimeoutMs;
  // The shorter wait counts: 5000 ms against a write time-out of 2000 gives 2000. A negative value
  // becomes 0, since poll would take it as waiting forever.
  if (socket->m_TimeoutsSet) waitMs = std::min(waitMs, std::max<int32_t>(socket->m_WriteTimeout, 0));
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do ready = poll(&p, 1, waitMs);
  while (ready < 0 && errno == EINTR);
  if (ready > 0) {
    int error = 0;
    socklen_t errorLength = sizeof error;
    // poll also reports a descriptor whose connect failed, so readiness alone proves nothing;
    // SO_ERROR holds the real outcome.
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength);
    if (error == 0) {
      fcntl(fd, F_SETFL, flags);
    } else {
      // A refused connect: the descriptor is of no more use.
      DebugConsole->Output("socket error connecting %d\n", error);
      close(fd);
      socket->m_Descriptor = -1;
      Network_LastError = -1;
    }
  } else if (ready < 0) {
    DebugConsole->Output("Socket error selecting %d\n", errno);
    close(fd);
    socket->m_Descriptor = -1;
    Network_LastError = -6;
  } else {
    DebugConsole->Output("Socket timeout connecting\n");
    close(fd);
    socket->m_Descriptor = -1;
    Network_LastError = -5;
  }
  return Network_LastError;
}

// The host is resolved again for each datagram. A descriptor made here stays with the socket for
// later sends, even if this one fails.
int32_t SendToHost(ztSocket* socket, const char* host, int32_t port, const void* bytes, int32_t length) {
  sockaddr_storage address;
  socklen_t addressLength;
  if (!Resolve(host, address, addressLength)) return Network_LastError;
  SetPort(address, port);
  if (socket->m_Descriptor < 0 && ztSocketM_CreateDescriptor(socket) < 0) return -2;
  const ssize_t sent = sendto(socket->m_Descriptor, bytes, size_t(length), MSG_NOSIGNAL,
                              reinterpret_cast<sockaddr*>(&address), addressLength);
  if (sent < 0) return -2;
  if (sent < length) return -3;
  return 0;
}

// IPv6 has no broadcast, so there the datagram goes to FF02::1, the multicast group of all nodes
// on the link. Options that cannot be set are only logged and the send is still tried.
int32_t Broadcast(ztSocket* socket, int32_t port, const void* bytes, int32_t length) {
  sockaddr_storage address{};
  socklen_t addressLength;
  if (IsIPv6Network()) {
    const unsigned index = DefaultInterface();
    if (socket->m_Descriptor < 0) {
      socket->m_Descriptor = ::socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
      if (socket->m_Descriptor < 0) return -1;
      const int zero = 0;
      if (setsockopt(socket->m_Descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero) != 0)
        DebugConsole->Output("Error setting IPV6_V6ONLY - %d\n", errno);
      ipv6_mreq group{};
      inet_pton(AF_INET6, "FF02::1", &group.ipv6mr_multiaddr);
      if (setsockopt(socket->m_Descriptor, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group, sizeof group) != 0)
        DebugConsole->Output("Error setting IPV6_JOIN_GROUP - %d\n", errno);
      if (setsockopt(socket->m_Descriptor, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index) != 0)
        DebugConsole->Output("Error setting IPV6_MULTICAST_IF - %d\n", errno);
    }
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "FF02::1", &v6.sin6_addr);
    v6.sin6_port = htons(uint16_t(port));
    v6.sin6_scope_id = index;
    addressLength = sizeof(sockaddr_in6);
  } else {
    if (socket->m_Descriptor < 0) {
      socket->m_Descriptor = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
      if (socket->m_Descriptor < 0) return -1;
    }
    const int one = 1;
    // Without SO_BROADCAST the system refuses a send to the broadcast address. It is set on each
    // call because the descriptor may have been made elsewhere.
    if (setsockopt(socket->m_Descriptor, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
      DebugConsole->Output("Error setting SO_BROADCAST\n");
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    v4.sin_port = htons(uint16_t(port));
    addressLength = sizeof(sockaddr_in);
  }
  const ssize_t sent = sendto(socket->m_Descriptor, bytes, size_t(length), MSG_NOSIGNAL,
                              reinterpret_cast<sockaddr*>(&address), addressLength);
  if (sent < 0) return -2;
  if (sent < length) return -3;
  return 0;
}

}  // namespace ztSocketM

// The socket's kind decides between datagram and stream, the network between IPv6 and IPv4. The
// result is negative when the system gives no descriptor.
int ztSocketM_CreateDescriptor(ztSocket* socket) {
  socket->m_IPv6 = ztSocketM::IsIPv6Network();
  const bool datagram = socket->m_Kind == NET_UDP;
  socket->m_Descriptor = ::socket(socket->m_IPv6 ? AF_INET6 : AF_INET, datagram ? SOCK_DGRAM : SOCK_STREAM,
                                  datagram ? IPPROTO_UDP : IPPROTO_TCP);
  if (socket->m_Descriptor >= 0 && socket->m_IPv6) {
    const int zero = 0;
    // With IPV6_V6ONLY off the socket also handles IPv4-mapped addresses, the form Resolve gives
    // IPv4 hosts on an IPv6 network.
    setsockopt(socket->m_Descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  }
  return socket->m_Descriptor;
}
