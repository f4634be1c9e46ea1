#include "host/http_client.h"

#include <strings.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/async_requests.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "host/log.h"
#include "host/system_libraries.h"

namespace {

// A response larger than this fails (the request records count in 32 bits).
constexpr size_t kMaxResponseBytes = size_t(1) << 30;
constexpr long kConnectTimeoutSeconds = 30;
constexpr long kMaxRedirects = 10;

// A memory-manager block that a finished body is handed over in.
struct SBlockFree {
  void operator()(uint8_t* block) const { MemoryManager::Free(block); }
};
using TBlock = std::unique_ptr<uint8_t, SBlockFree>;

// What the worker hands over; the main thread applies it to the request records.
struct SHttpReport {
  enum Kind { kProgress, kComplete, kFailed } kind = kProgress;
  int32_t id = 0;
  int32_t status = 0;          // HTTP status (complete, failed)
  int32_t contentLength = -1;  // progress
  int32_t bytes = 0;           // progress: bytes received since the last report; complete: the body's length
  TBlock body;                 // complete: the response, bytes long and room for a zero after it
  std::string text;            // failed: the description
  std::string headers;
  std::string url;
};

// The downloads' states, which the worker writes and the main thread polls.
std::mutex g_downloadsMutex;
std::map<int32_t, SHttpDownloadState> g_downloads;
std::atomic<int32_t> g_nextDownload{1};

// Updates a download that was not cancelled.
template <typename F>
void UpdateDownload(int32_t handle, F change) {
  std::lock_guard<std::mutex> lock(g_downloadsMutex);
  auto it = g_downloads.find(handle);
  if (it != g_downloads.end()) change(it->second);
}

// The library's calls: loaded before the first transfer is made.
const SCurlCalls& Curl() { return *Host_Curl(); }

std::mutex g_reportsMutex;
std::vector<SHttpReport> g_reports;

void QueueReport(SHttpReport report) {
  std::lock_guard<std::mutex> lock(g_reportsMutex);
  g_reports.push_back(std::move(report));
}

// Bytes that arrived: added to the transfer's progress report while that
// one still waits at the end of the queue, so a large body queues a few
// reports a step rather than one for every piece libcurl hands over.
void QueueProgress(int32_t id, int32_t contentLength, int32_t bytes) {
  std::lock_guard<std::mutex> lock(g_reportsMutex);
  if (!g_reports.empty()) {
    SHttpReport& last = g_reports.back();
    if (last.kind == SHttpReport::kProgress && last.id == id) {
      last.contentLength = contentLength;
      last.bytes += bytes;
      return;
    }
  }
  SHttpReport report;
  report.kind = SHttpReport::kProgress;
  report.id = id;
  report.contentLength = contentLength;
  report.bytes = bytes;
  g_reports.push_back(std::move(report));
}

// The body as it arrives, in one memory-manager block that becomes the
// request record's buffer as it stands: one byte more than the body is kept
// for the zero the record puts after it.
struct SBody {
  TBlock data;
  size_t size = 0;
  size_t capacity = 0;  // body bytes the block holds (one more is allocated)

  // Room for at least wanted bytes, the old bytes kept (a large block moves
  // its pages, not its bytes). False, the body as it was, when the system
  // has no memory for it.
  bool Reserve(size_t wanted) {
    auto* block = static_cast<uint8_t*>(MemoryManager::TryGrow(data.get(), uint64_t(wanted) + 1));
    if (block == nullptr) return false;
    if (block != data.get()) {
      (void)data.release();
      data.reset(block);
      AdviseLargePages(block, wanted + 1);
    }
    capacity = wanted;
    return true;
  }

  // Fresh pages of a large block are each faulted in on their first write,
  // which costs more than the copy itself; large pages take a few hundred
  // times fewer faults. Only a hint: the system may ignore it.
  static void AdviseLargePages(uint8_t* block, size_t bytes) {
    constexpr uintptr_t kLarge = uintptr_t(2) << 20;
    if (bytes < 2 * kLarge) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLarge - 1) & ~(kLarge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLarge - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
};

struct STransfer {
  SHttpClientRequest request;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  SBody body;
  std::string responseHeaders;  // of the last response (a redirect starts them again)
  char error[CURL_ERROR_SIZE] = {};
  bool tooLarge = false;
  bool outOfMemory = false;  // the body could not grow: the request fails, the process goes on
  FILE* file = nullptr;  // a download's file

  ~STransfer() {
    if (file != nullptr) std::fclose(file);
    if (easy != nullptr) Curl().easy_cleanup(easy);
    if (headers != nullptr) Curl().slist_free_all(headers);
  }
};

bool IsToken(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (c <= 32 || c >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr) return false;
  return true;
}

// The room a body grows to for needed bytes. The block grows as the bytes
// arrive, never to what the server announces: a server that announces a
// large body and sends little costs only what it sent. Doubling keeps the
// copies of a large body linear in its size; the announced length (when the
// bytes stay within it) and the largest response bound the growth.
size_t GrownCapacity(size_t capacity, size_t needed, int64_t announced) {
  size_t wanted = std::max(needed, capacity * 2);
  if (announced > 0 && uint64_t(announced) >= needed) wanted = std::min(wanted, size_t(announced));
  return std::min(wanted, kMaxResponseBytes);
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<STransfer*>(user);
  const size_t bytes = size * count;
  if (transfer->file != nullptr) {
    if (std::fwrite(data, 1, bytes, transfer->file) != bytes) return 0;
    curl_off_t length = -1;
    if (Curl().easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    UpdateDownload(transfer->request.download, [&](SHttpDownloadState& state) {
      state.received += int64_t(bytes);
      state.length = int64_t(length);
    });
    return bytes;
  }
  SBody& body = transfer->body;
  if (body.size + bytes > kMaxResponseBytes) {
    transfer->tooLarge = true;
    return 0;
  }
  curl_off_t length = -1;
  if (Curl().easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  const size_t needed = body.size + bytes;
  if (needed > body.capacity && !body.Reserve(GrownCapacity(body.capacity, needed, int64_t(length)))) {
    transfer->outOfMemory = true;
    return 0;
  }
  std::memcpy(body.data.get() + body.size, data, bytes);
  body.size = needed;
  QueueProgress(transfer->request.id, length > INT32_MAX ? INT32_MAX : int32_t(length), int32_t(bytes));
  return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<STransfer*>(user);
  const size_t bytes = size * count;
  std::string line(data, bytes);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.starts_with("HTTP/")) {
    transfer->responseHeaders.clear();
    return bytes;
  }
  // "Name:value" and "Name:  value" alike become "Name: value".
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return bytes;
  size_t value = colon + 1;
  while (value < line.size() && (line[value] == ' ' || line[value] == '\t')) ++value;
  transfer->responseHeaders += line.substr(0, colon) + ": " + line.substr(value) + "\r\n";
  return bytes;
}

// Request headers: "Name: value" lines of exactly two parts.
curl_slist* RequestHeaders(const std::string& text) {
  curl_slist* list = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 2;
    const size_t split = line.find(": ");
    if (split == std::string::npos || line.find(": ", split + 2) != std::string::npos) continue;
    if (line.find_first_of("\r\n") != std::string::npos || split == 0) continue;
    list = Curl().slist_append(list, line.c_str());
  }
  return list;
}

// Whether one of the lines is a header of that name (case does not matter).
bool NamesHeader(const curl_slist* list, const char* name) {
  const size_t length = std::strlen(name);
  for (; list != nullptr; list = list->next)
    if (list->data != nullptr && strncasecmp(list->data, name, length) == 0 && list->data[length] == ':') return true;
  return false;
}

class CHttpClient {
 public:
  ~CHttpClient() { Stop(); }

  void Start(SHttpClientRequest request) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Stopping) return;
    if (!Host_Curl()) {
      // Without the library every request fails at once.
      STransfer transfer;
      transfer.request = std::move(request);
      Fail(transfer, "Unable to start the request", 0);
      return;
    }
    m_Queue.push_back(std::move(request));
    if (!m_Worker.joinable()) {
      Curl().global_init(CURL_GLOBAL_DEFAULT);
      m_Multi = Curl().multi_init();
      m_Worker = std::thread([this] { Run(); });
    } else if (m_Multi != nullptr) {
      Curl().multi_wakeup(m_Multi);
    }
  }

  void Cancel(int32_t download) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Cancels.push_back(download);
    if (m_Multi != nullptr) Curl().multi_wakeup(m_Multi);
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stopping = true;
      if (m_Multi != nullptr) Curl().multi_wakeup(m_Multi);
    }
    if (m_Worker.joinable()) m_Worker.join();
    if (m_Multi != nullptr) {
      Curl().multi_cleanup(m_Multi);
      m_Multi = nullptr;
      Curl().global_cleanup();
    }
  }

 private:
  void Run() {
    std::vector<std::unique_ptr<STransfer>> running;
    for (;;) {
      std::deque<SHttpClientRequest> fresh;
      std::vector<int32_t> cancels;
      {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Stopping) break;
        fresh.swap(m_Queue);
        cancels.swap(m_Cancels);
      }
      for (int32_t download : cancels) {
        std::erase_if(fresh, [&](const SHttpClientRequest& r) { return r.download == download; });
        std::erase_if(running, [&](const std::unique_ptr<STransfer>& t) {
          if (t->request.download != download) return false;
          Curl().multi_remove_handle(m_Multi, t->easy);
          return true;
        });
      }
      for (SHttpClientRequest& request : fresh) Begin(std::move(request), running);
      int active = 0;
      Curl().multi_perform(m_Multi, &active);
      while (CURLMsg* message = Curl().multi_info_read(m_Multi, &active)) {
        if (message->msg != CURLMSG_DONE) continue;
        for (auto it = running.begin(); it != running.end(); ++it) {
          if ((*it)->easy != message->easy_handle) continue;
          const CURLcode code = message->data.result;
          Curl().multi_remove_handle(m_Multi, (*it)->easy);
          Finish(**it, code);
          running.erase(it);
          break;
        }
      }
      Curl().multi_poll(m_Multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& transfer : running) Curl().multi_remove_handle(m_Multi, transfer->easy);
    running.clear();
  }

  void Begin(SHttpClientRequest request, std::vector<std::unique_ptr<STransfer>>& running) {
    auto transfer = std::make_unique<STransfer>();
    transfer->request = std::move(request);
    const SHttpClientRequest& r = transfer->request;
    if (!IsToken(r.method)) {
      Fail(*transfer, "Unsupported request method", 0);
      return;
    }
    CURL* easy = Curl().easy_init();
    transfer->easy = easy;
    if (easy == nullptr) {
      Fail(*transfer, "Unable to start the request", 0);
      return;
    }
    Curl().easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A download comes from the one host it names: no redirects.
    Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.download != 0 ? 0L : 1L);
    Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    transfer->headers = RequestHeaders(r.headerText);
    if (r.formBody)
      transfer->headers = Curl().slist_append(transfer->headers, "Content-Type: application/x-www-form-urlencoded");
    else if (r.hasBody && !NamesHeader(transfer->headers, "Content-Type"))
      // libcurl would add the form type to any body: only the script's own headers go out.
      transfer->headers = Curl().slist_append(transfer->headers, "Content-Type:");
    if (transfer->headers != nullptr) Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    if (r.hasBody) {
      Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
      Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.c_str());
    }
    if (r.method == "HEAD") Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    else if (r.method != (r.hasBody ? "POST" : "GET"))
      Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    if (r.download != 0) {
      transfer->file = LoadSave_OpenRegular(r.downloadPath.c_str(), "wb");
      if (transfer->file == nullptr) {
        Fail(*transfer, "Unable to write " + r.downloadPath, 0);
        return;
      }
    }
    if (Curl().multi_add_handle(m_Multi, easy) != CURLM_OK) {
      Fail(*transfer, "Unable to start the request", 0);
      return;
    }
    running.push_back(std::move(transfer));
  }

  static std::string FinalUrl(STransfer& transfer) {
    char* url = nullptr;
    if (transfer.easy != nullptr && Curl().easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK &&
        url != nullptr)
      return url;
    return transfer.request.url;
  }

  static void Fail(STransfer& transfer, const std::string& description, long status) {
    if (transfer.request.download != 0) {
      UpdateDownload(transfer.request.download, [&](SHttpDownloadState& state) {
        state.stage = SHttpDownloadState::kFailed;
        state.status = int32_t(status);
        state.error = description;
      });
      return;
    }
    // The platform log (a line on standard error): the engine's consoles belong to the main thread.
    Host_LogError(("Download Error : " + description).c_str());
    // A failure is never reported as a success; one that got no response at
    // all (a refused connection) keeps the status 0, so a script tells "no
    // connection" from an error the server answered.
    if (status == 200) {
      Host_LogError("http request failed yet has success response code");
      status = 500;
    }
    if (status < 0) status = 0;
    SHttpReport report;
    report.kind = SHttpReport::kFailed;
    report.id = transfer.request.id;
    report.status = int32_t(status);
    report.text = description;
    report.url = FinalUrl(transfer);
    QueueReport(std::move(report));
  }

  static void Finish(STransfer& transfer, CURLcode code) {
    long status = 0;
    Curl().easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK || transfer.tooLarge || transfer.outOfMemory) {
      std::string description = transfer.tooLarge      ? "The response is too large"
                                : transfer.outOfMemory ? "Out of memory for the response"
                                                       : Curl().easy_strerror(code);
      if (!transfer.tooLarge && !transfer.outOfMemory && transfer.error[0] != '\0')
        description += std::string(": ") + transfer.error;
      Fail(transfer, description, status);
      return;
    }
    if (transfer.request.download != 0) {
      const bool written = std::fflush(transfer.file) == 0;
      UpdateDownload(transfer.request.download, [&](SHttpDownloadState& state) {
        state.stage = written ? SHttpDownloadState::kFinished : SHttpDownloadState::kFailed;
        state.status = int32_t(status);
        if (!written) state.error = "Unable to write " + transfer.request.downloadPath;
      });
      return;
    }
    SHttpReport report;
    report.kind = SHttpReport::kComplete;
    report.id = transfer.request.id;
    report.status = int32_t(status);
    if (transfer.body.data == nullptr && !transfer.body.Reserve(0)) {
      Fail(transfer, "Out of memory for the response", status);
      return;
    }
    report.bytes = int32_t(transfer.body.size);
    report.body = std::move(transfer.body.data);
    report.headers = std::move(transfer.responseHeaders);
    report.url = FinalUrl(transfer);
    QueueReport(std::move(report));
  }

  std::mutex m_Mutex;
  std::deque<SHttpClientRequest> m_Queue;
  std::vector<int32_t> m_Cancels;
  bool m_Stopping = false;
  CURLM* m_Multi = nullptr;
  std::thread m_Worker;
};

CHttpClient& Client() {
  static CHttpClient client;
  return client;
}

}  // namespace

void Host_HttpStart(SHttpClientRequest request) { Client().Start(std::move(request)); }

int32_t Host_HttpDownloadStart(const std::string& url, const std::string& path) {
  const int32_t handle = g_nextDownload++;
  {
    std::lock_guard<std::mutex> lock(g_downloadsMutex);
    g_downloads[handle].stage = SHttpDownloadState::kRunning;
  }
  SHttpClientRequest request;
  request.url = url;
  request.downloadPath = path;
  request.download = handle;
  request.id = -1;
  Client().Start(std::move(request));
  return handle;
}

SHttpDownloadState Host_HttpDownloadPoll(int32_t handle) {
  std::lock_guard<std::mutex> lock(g_downloadsMutex);
  auto it = g_downloads.find(handle);
  return it != g_downloads.end() ? it->second : SHttpDownloadState{};
}

void Host_HttpDownloadCancel(int32_t handle) {
  {
    std::lock_guard<std::mutex> lock(g_downloadsMutex);
    g_downloads.erase(handle);
  }
  Client().Cancel(handle);
}

void Host_HttpDeliver(HTTP_REQ_CONTEXT*) {
  std::vector<SHttpReport> reports;
  {
    std::lock_guard<std::mutex> lock(g_reportsMutex);
    reports.swap(g_reports);
  }
  for (SHttpReport& report : reports) {
    switch (report.kind) {
      case SHttpReport::kProgress:
        LoadSave_HttpProgress(report.id, report.contentLength, report.bytes);
        break;
      case SHttpReport::kComplete:
        LoadSave_HttpCompleteTaking(report.body.release(), report.bytes, report.status, report.headers.c_str(),
                                    report.id, report.url.c_str());
        break;
      case SHttpReport::kFailed:
        LoadSave_HttpFailed(report.text.c_str(), report.status, report.id, report.url.c_str());
        break;
    }
  }
}
