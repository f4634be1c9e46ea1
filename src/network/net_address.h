// Addresses and connects: telling an IPv6-only network from an IPv4 one,
// resolving host texts, stream connects (blocking with a time-out, or left to
// finish frame by frame), datagrams to a host and broadcasts.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

class ztSocket;

namespace ztSocketM {

// True when the machine has no IPv4 address on any interface but the
// loopback and has an IPv6 one there.
bool IsIPv6Network();
// Tests force the answer: 0 IPv4, 1 IPv6, -1 decide from the interfaces.
void ForceNetworkFamily(int32_t family);
// The IPv4-mapped IPv6 text of a host-order IPv4 address:
// "0000:0000:0000:0000:0000:FFFF:%04x:%04x".
std::string MappedText(uint32_t ipv4);
// Resolves the text into an address of the network's family (port 0); false
// with Network_LastError set when it cannot be resolved.
bool Resolve(const char* host, sockaddr_storage& out, socklen_t& length);
// The numeric text of the resolved address; empty when it cannot be resolved.
std::string ResolveToText(const char* host);
// Starts (non-blocking) or makes (blocking, with the time-out) a stream connect: the last error.
int32_t Connect(ztSocket* socket, const char* host, int32_t port);
// 0, -2 when the send fails, -3 when fewer bytes went out, or the resolver code.
int32_t SendToHost(ztSocket* socket, const char* host, int32_t port, const void* bytes, int32_t length);
// 0, -1 (no descriptor), -2, -3.
int32_t Broadcast(ztSocket* socket, int32_t port, const void* bytes, int32_t length);
// The resolved host (numeric or name) at the port; false when it cannot be resolved.
bool ResolveWithPort(const char* host, int32_t port, sockaddr_storage& out, socklen_t& length);
// The any-address of the network's family at the port.
socklen_t AnyAddress(int32_t port, sockaddr_storage& out);

}  // namespace ztSocketM
