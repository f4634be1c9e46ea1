// HTTP download speed over loopback. A server thread of this process, on
// 127.0.0.1 only, answers every GET with a body of the asked size; each size
// is fetched by libcurl alone (a write callback that only counts the bytes)
// and by our client through the request records as http_get uses them
// (LoadSave_HttpGet, the records' poll on every pass of the main loop, the
// completion copy into the record). Prints MB/s of each (best of three runs)
// and our share of libcurl's speed.
//
// With "announce N" it makes N requests to a server that announces a body
// of 1 GiB, sends 16 bytes and holds, and prints the process's peak
// resident size and address space once each has its bytes.
//
//   http_bench [MB...]   (default: 10 100 1000)
//   http_bench announce [N]   (default 8)
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/async_requests.h"
#include "foundation/ds_mutex.h"
#include "foundation/memory.h"
#include "peak_memory.h"

namespace {

// Serves "GET /<bytes>" with that many bytes until stopped; never more than
// kMaxConnections connections, and only on the loopback address.
class CLoopbackServer {
 public:
  CLoopbackServer() {
    m_Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_Socket < 0 || bind(m_Socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_Socket, 4) != 0 || getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::perror("loopback server");
      std::exit(1);
    }
    m_Port = ntohs(address.sin_port);
    m_Thread = std::thread([this] { Serve(); });
  }
  ~CLoopbackServer() {
    m_Stop = true;
    m_Thread.join();
    close(m_Socket);
  }
  int Port() const { return m_Port; }

 private:
  static constexpr int kMaxConnections = 64;

  void Serve() {
    std::vector<char> block(1 << 20, 'v');
    for (int served = 0; served < kMaxConnections && !m_Stop;) {
      pollfd waiting{m_Socket, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) continue;
      int client = accept4(m_Socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++served;
      std::string request;
      char piece[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = recv(client, piece, sizeof piece, 0);
        if (got <= 0) break;
        request.append(piece, size_t(got));
      }
      if (request.starts_with("GET /announce")) {
        // 1 GiB announced, 16 bytes sent, the connection held until the end.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n0123456789abcdef";
        if (send(client, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size())) m_Held.push_back(client);
        else close(client);
        continue;
      }
      size_t bytes = 0;
      if (request.starts_with("GET /")) bytes = std::strtoull(request.c_str() + 5, nullptr, 10);
      std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         std::to_string(bytes) + "\r\nConnection: close\r\n\r\n";
      bool ok = send(client, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
      for (size_t sent = 0; ok && sent < bytes;) {
        ssize_t n = send(client, block.data(), std::min(block.size(), bytes - sent), MSG_NOSIGNAL);
        ok = n > 0;
        if (ok) sent += size_t(n);
      }
      close(client);
    }
    while (!m_Stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int held : m_Held) close(held);
  }

  int m_Socket = -1;
  int m_Port = 0;
  std::atomic<bool> m_Stop{false};
  std::vector<int> m_Held;  // connections that announced more than they sent
  std::thread m_Thread;
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t CountBytes(char*, size_t size, size_t count, void* user) {
  *static_cast<size_t*>(user) += size * count;
  return size * count;
}

// libcurl on its own; the seconds, or -1 when not every byte came.
double CurlAlone(const std::string& url, size_t bytes) {
  CURL* easy = curl_easy_init();
  size_t received = 0;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CountBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  auto start = std::chrono::steady_clock::now();
  CURLcode code = curl_easy_perform(easy);
  double spent = Seconds(start);
  curl_easy_cleanup(easy);
  return code == CURLE_OK && received == bytes ? spent : -1;
}

struct SOutcome {
  bool done = false;
  int32_t size = 0;
};

int32_t NoteDone(HTTP_REQ_CONTEXT* record, void* context, int32_t*) {
  auto* outcome = static_cast<SOutcome*>(context);
  if (outcome == nullptr) return 0;
  outcome->done = true;
  outcome->size = record->m_Failed ? -1 : record->m_BufferSize - 1;
  return 0;
}

// Our client as the runner drives it: the records are polled on every pass
// of the main loop (here every 1 ms), the finished one processed and freed.
double OurClient(const std::string& url, size_t bytes) {
  SOutcome outcome;
  auto start = std::chrono::steady_clock::now();
  LoadSave_HttpGet(url.c_str(), NoteDone, nullptr, &outcome);
  while (!outcome.done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DsMutexLock lock;
    for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr;) {
      HTTP_REQ_CONTEXT* next = record->m_pNext;
      if (record->m_pPoll) record->m_pPoll(record);
      if (record->m_Status == HTTP_STATUS_DONE) {
        HttpRequest_Unlink(record);
        int32_t map = -1;
        record->m_pProcess(record, record->m_pContext, &map);
        delete record;
      }
      record = next;
    }
  }
  double spent = Seconds(start);
  return outcome.size == int32_t(bytes) ? spent : -1;
}

double Best(int runs, double (*fetch)(const std::string&, size_t), const std::string& url, size_t bytes) {
  double best = -1;
  for (int i = 0; i < runs; ++i) {
    double spent = fetch(url, bytes);
    if (spent < 0) return -1;
    best = best < 0 ? spent : std::min(best, spent);
  }
  return best;
}

// The largest address space this process has reached, in KiB.
long PeakAddressKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmPeak:", 0) == 0) return std::stol(line.substr(7));
  return 0;
}

// Requests to a server that announces 1 GiB, sends 16 bytes and holds: the
// records are polled until every one has its 16 bytes; prints the process's
// peak resident size and address space.
int Announce(const CLoopbackServer& server, int requests) {
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/announce";
  const long residentBefore = PeakKiB(), addressBefore = PeakAddressKiB();
  for (int i = 0; i < requests; ++i) LoadSave_HttpGet(url.c_str(), NoteDone, nullptr, nullptr);
  auto start = std::chrono::steady_clock::now();
  int arrived = 0;
  while (arrived < requests && Seconds(start) < 30) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DsMutexLock lock;
    arrived = 0;
    for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record != nullptr; record = record->m_pNext) {
      if (record->m_pPoll) record->m_pPoll(record);
      if (record->m_Received >= 16 && record->m_Status == HTTP_STATUS_PROGRESS) ++arrived;
    }
  }
  std::printf("%d requests announcing 1 GiB, %d with their 16 bytes after %.2f s: peak resident %.1f MiB "
              "(%.1f before them), peak address space %.0f MiB (%.0f before them)\n",
              requests, arrived, Seconds(start), double(PeakKiB()) / 1024, double(residentBefore) / 1024,
              double(PeakAddressKiB()) / 1024, double(addressBefore) / 1024);
  std::fflush(stdout);
  // The held transfers end with the process.
  std::_Exit(arrived == requests ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  int announce = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "announce") == 0) announce = i + 1 < argc ? std::atoi(argv[++i]) : 8;
    else sizes.push_back(size_t(std::atof(argv[i]) * 1e6));
  }
  if (sizes.empty()) sizes = {size_t(10e6), size_t(100e6), size_t(1000e6)};
  setenv("NO_PROXY", "127.0.0.1", 1);
  setenv("no_proxy", "127.0.0.1", 1);
  MemoryManager::Init();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CLoopbackServer server;
  if (announce > 0) return Announce(server, announce);
  std::printf("%10s %14s %14s %8s\n", "body", "libcurl MB/s", "ours MB/s", "ours/libcurl");
  for (size_t bytes : sizes) {
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/" + std::to_string(bytes);
    double alone = Best(3, CurlAlone, url, bytes);
    double ours = Best(3, OurClient, url, bytes);
    if (alone <= 0 || ours <= 0) {
      std::printf("%7.0f MB  transfer failed\n", double(bytes) / 1e6);
      return 1;
    }
    std::printf("%7.0f MB %14.0f %14.0f %8.2f\n", double(bytes) / 1e6, double(bytes) / 1e6 / alone,
                double(bytes) / 1e6 / ours, alone / ours);
    std::fflush(stdout);
  }
  curl_global_cleanup();
  return 0;
}
