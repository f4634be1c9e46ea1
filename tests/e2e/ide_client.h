// A small IDE debugger client for the end-to-end tests, written from the
// wire format: the login, requests with their 16-byte header, replies read
// whole, and a reader that walks a reply field by field.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "network/net_protocol.h"

// Generous limits: the game may start slowly on a loaded machine.
constexpr int kIdeWaitMs = 60000;

// A free port on 127.0.0.1 (bound and released), below the system's range
// of ephemeral ports (32768 and up): a port of that range could be taken,
// between this and the runner's own bind, as the source port of a
// connection that a test running beside it makes. The search starts at a
// port spread by process and call, so that tests side by side try
// different ports.
inline int FreeLoopbackPort(int type = SOCK_STREAM) {
  constexpr int kFirst = 20000, kCount = 12000;
  static std::atomic<unsigned> calls{0};
  const unsigned start = (unsigned(getpid()) * 97u + calls++ * 7919u) % unsigned(kCount);
  for (int k = 0; k < kCount; ++k) {
    const int port = kFirst + int((start + unsigned(k)) % unsigned(kCount));
    const int s = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool bound = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    if (bound) return port;
  }
  return 0;
}

class CWireReader {
 public:
  explicit CWireReader(const std::vector<uint8_t>& bytes, size_t at = 0) : m_b(bytes), m_at(at) {}
  bool Ok() const { return m_ok; }
  size_t At() const { return m_at; }
  bool AtEnd() const { return m_ok && m_at == m_b.size(); }
  uint32_t U32() { return uint32_t(Take(4)); }
  int32_t S32() { return int32_t(Take(4)); }
  uint16_t U16() { return uint16_t(Take(2)); }
  uint64_t U64() { return Take(8); }
  float F32() { uint32_t v = U32(); float f; std::memcpy(&f, &v, 4); return f; }
  double F64() { uint64_t v = U64(); double d; std::memcpy(&d, &v, 8); return d; }
  std::string String() {
    const uint32_t n = U32();
    if (!m_ok || n == 0 || n > m_b.size() - m_at) { m_ok = false; return {}; }
    std::string s(reinterpret_cast<const char*>(m_b.data() + m_at), n - 1);
    m_at += n;
    return s;
  }
  std::vector<uint8_t> Bytes(uint32_t n) {
    if (!m_ok || n > m_b.size() - m_at) { m_ok = false; return {}; }
    std::vector<uint8_t> out(m_b.begin() + long(m_at), m_b.begin() + long(m_at + n));
    m_at += n;
    return out;
  }
  // A value as text: reals as numbers, strings quoted, other kinds by number.
  std::string Value() {
    const uint32_t kind = U32() & 0x00FFFFFF;
    switch (kind) {
      case 0: case 13: { double d = F64(); char t[64]; std::snprintf(t, sizeof t, "%g", d); return t; }
      case 1: return "\"" + String() + "\"";
      case 2: case 3: case 6: case 10: U64(); return "<" + std::to_string(kind) + ">";
      case 7: return std::to_string(S32());
      default: return "<" + std::to_string(kind) + ">";
    }
  }

 private:
  uint64_t Take(size_t n) {
    if (!m_ok || n > m_b.size() - m_at) { m_ok = false; return 0; }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(m_b[m_at + i]) << (8 * i);
    m_at += n;
    return v;
  }
  const std::vector<uint8_t>& m_b;
  size_t m_at;
  bool m_ok = true;
};

class CIdeClient {
 public:
  ~CIdeClient() { Close(); }
  void Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }
  // Connects (retrying while the game starts) and logs in with the two words.
  bool Connect(int port, uint32_t word1 = NetProtocol::kLoginWord1, uint32_t word2 = NetProtocol::kLoginWord2) {
    return ConnectToFirst(port, 1, word1, word2) == port;
  }
  // Connects to the first of count ports from first that takes the
  // connection, trying them in turn until one does; logs in and answers the
  // port connected, or -1.
  int ConnectToFirst(int first, int count, uint32_t word1 = NetProtocol::kLoginWord1,
                     uint32_t word2 = NetProtocol::kLoginWord2) {
    int port = -1;
    for (int tries = 0; port < 0 && tries < kIdeWaitMs / 20; ++tries) {
      for (int k = 0; port < 0 && k < count; ++k) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(first + k));
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port = first + k;
        else Close();
      }
      if (port < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_fd < 0) return -1;
    std::vector<uint8_t> greeting;
    if (!ReadExact(NetProtocol::kGreetingSize, greeting)) return -1;
    m_greeting.assign(greeting.begin(), greeting.end());
    uint8_t login[16];
    NetProtocol::PutWord(login, word1);
    NetProtocol::PutWord(login + 4, word2);
    NetProtocol::PutWord(login + 8, 16);
    NetProtocol::PutWord(login + 12, 0);
    if (!SendAll(login, 16)) return -1;
    std::vector<uint8_t> answer;
    const bool in = ReadExact(NetProtocol::kAnswerSize, answer) &&
                    NetProtocol::GetWord(answer.data()) == NetProtocol::kAnswerWord1;
    return in ? port : -1;
  }
  std::string Greeting() const { return m_greeting; }

  // A request: magic, 44, total size, command, payload.
  bool Send(uint32_t command, const std::vector<uint8_t>& payload = {}, int64_t claimedSize = -1) {
    std::vector<uint8_t> p(16);
    NetProtocol::PutWord(p.data(), NetProtocol::kDebugMagic);
    NetProtocol::PutWord(p.data() + 4, NetProtocol::kDebugHeaderWord);
    NetProtocol::PutWord(p.data() + 8, uint32_t(claimedSize >= 0 ? claimedSize : int64_t(16 + payload.size())));
    NetProtocol::PutWord(p.data() + 12, command);
    p.insert(p.end(), payload.begin(), payload.end());
    return SendAll(p.data(), p.size());
  }
  // A whole reply: magic, size, then the rest up to the size.
  bool Reply(std::vector<uint8_t>& out) {
    std::vector<uint8_t> head;
    if (!ReadExact(8, head) || NetProtocol::GetWord(head.data()) != NetProtocol::kDebugMagic) return false;
    const uint32_t size = NetProtocol::GetWord(head.data() + 4);
    if (size < 8 || size > (64u << 20)) return false;
    std::vector<uint8_t> rest;
    if (!ReadExact(size - 8, rest)) return false;
    out = head;
    out.insert(out.end(), rest.begin(), rest.end());
    return true;
  }
  bool Ask(uint32_t command, const std::vector<uint8_t>& payload, std::vector<uint8_t>& reply) {
    return Send(command, payload) && Reply(reply);
  }
  // Whether the server closed the connection (read gives 0) within the limit.
  bool ClosedByPeer() {
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, kIdeWaitMs) <= 0) return false;
    uint8_t b;
    return recv(m_fd, &b, 1, 0) == 0;
  }
  int Fd() const { return m_fd; }

  bool ReadExact(size_t n, std::vector<uint8_t>& out) {
    out.resize(n);
    size_t got = 0;
    while (got < n) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, kIdeWaitMs) <= 0) return false;
      const ssize_t r = recv(m_fd, out.data() + got, n - got, 0);
      if (r <= 0) return false;
      got += size_t(r);
    }
    return true;
  }

 private:
  bool SendAll(const uint8_t* b, size_t n) {
    while (n > 0) {
      const ssize_t r = send(m_fd, b, n, MSG_NOSIGNAL);
      if (r <= 0) return false;
      b += r;
      n -= size_t(r);
    }
    return true;
  }
  int m_fd = -1;
  std::string m_greeting;
};

// Little-endian payload building.
class CPayload {
 public:
  CPayload& U32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
  CPayload& U64(uint64_t v) { for (int i = 0; i < 8; ++i) b.push_back(uint8_t(v >> (8 * i))); return *this; }
  CPayload& F64(double d) { uint64_t v; std::memcpy(&v, &d, 8); return U64(v); }
  CPayload& String(const std::string& s) { U32(uint32_t(s.size() + 1)); b.insert(b.end(), s.begin(), s.end()); b.push_back(0); return *this; }
  CPayload& Raw(const std::vector<uint8_t>& r) { b.insert(b.end(), r.begin(), r.end()); return *this; }
  std::vector<uint8_t> b;
};
