// A local HTTP server for the tests, on 127.0.0.1 (Python's http.server).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "test_python.h"
// What every server script starts with: a response of data in chunks of
// size, without a length.
inline const char* const kHttpServerHelpers = R"PY(
def send_chunked(handler, data, size):
    handler.send_response(200)
    handler.send_header("Transfer-Encoding", "chunked")
    handler.end_headers()
    for at in range(0, len(data), size):
        piece = data[at:at + size]
        handler.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
    handler.wfile.write(b"0\r\n\r\n")
)PY";

// A small threaded server: its port and a port nobody listens on go to the
// file named by its argument once it listens. /slow sends half its body and
// the rest only after /release was asked for. /big sends 5,000,000 bytes
// (byte i is i % 251) with their length, /big-chunked the same bytes in
// chunks without a length.
inline const char* const kHttpTestServerScript = R"PY(
import http.server, os, socket, sys, threading
release = threading.Event()
big = (bytes(range(251)) * (5000000 // 251 + 1))[:5000000]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def send(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def route(self, method):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        path = self.path
        if path == "/hello":
            self.send(200, b"hello body", [("X-Test", "yes")])
        elif path == "/bytes":
            self.send(200, bytes([1, 2, 0, 3, 255]))
        elif path == "/echo":
            self.send(200, (method + " " + self.headers.get("Content-Type", "") + " ").encode() + body)
        elif path == "/headers":
            self.send(201, (method + " " + self.headers.get("X-Custom", "none") + " ").encode() + body)
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"first")
            self.wfile.flush()
            release.wait(60)
            self.wfile.write(b"-last")
        elif path == "/release":
            release.set()
            self.send(200, b"released")
        elif path == "/big":
            self.send(200, big)
        elif path == "/big-chunked":
            send_chunked(self, big, 65536)
        elif path == "/to-file":
            self.send(302, b"", [("Location", "file:///etc/hostname")])
        else:
            self.send(404, b"")
    def do_GET(self):
        self.route("GET")
    def do_POST(self):
        self.route("POST")
    def do_PUT(self):
        self.route("PUT")
)PY";

// The end of a server script: serves Handler on a free port of 127.0.0.1 and,
// once it listens, writes its port and a port nobody listens on to the file
// named by the script's argument.
inline const char* const kHttpServeForever = R"PY(
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
spare = socket.socket()
spare.bind(("127.0.0.1", 0))
closed = spare.getsockname()[1]
spare.close()
with open(sys.argv[1] + ".tmp", "w") as out:
    out.write("%d %d\n" % (server.server_address[1], closed))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
)PY";

// A handler that serves GameAssetsIOS.zip of the folder of its port file, as
// the IDE does.
inline const char* const kIdePackageHandler = R"PY(
import http.server, os, socket, sys
folder = os.path.dirname(sys.argv[1])
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        path = os.path.join(folder, "GameAssetsIOS.zip")
        body = open(path, "rb").read() if self.path == "/GameAssetsIOS.zip" else b""
        self.send_response(200 if body else 404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
)PY";

class CHttpTestServer {
 public:
  // handler: the script's part before kHttpServeForever, defining Handler.
  explicit CHttpTestServer(const std::string& folder, const char* handler = kHttpTestServerScript) {
    // Requests to this server never go through a proxy the environment names.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    const std::string script = folder + "/server.py", portFile = folder + "/ports.txt";
    std::ofstream(script) << kHttpServerHelpers << handler << kHttpServeForever;
    // Spawned, not forked: a fork of a sanitized test program copies its
    // page tables only for the exec to drop them (a CPU-second and more).
    const char* const argv[] = {TestPython(), script.c_str(), portFile.c_str(), nullptr};
    if (posix_spawnp(&m_Child, TestPython(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      m_Child = -1;
      return;
    }
    // Wait until it listens (it writes the file after binding), or it is gone.
    for (int i = 0; i < 2000 && !std::filesystem::exists(portFile); ++i) {
      if (waitpid(m_Child, nullptr, WNOHANG) == m_Child) {
        m_Child = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream(portFile) >> m_Port >> m_ClosedPort;
  }
  ~CHttpTestServer() {
    if (m_Child > 0) {
      kill(m_Child, SIGTERM);
      waitpid(m_Child, nullptr, 0);
    }
  }
  int Port() const { return m_Port; }
  int ClosedPort() const { return m_ClosedPort; }

 private:
  pid_t m_Child = -1;
  int m_Port = 0;
  int m_ClosedPort = 0;
};

