// Response bodies of scripts' HTTP requests through the vantor binary against
// a server on 127.0.0.1: servers that announce far more than they send cost
// only what they sent, large bodies arrive whole with a length and without
// one, and a body there is no memory for fails its own request, never the
// process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "code_builders.h"
#include "http_server.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// /announce announces a body of 1 GiB, sends 16 bytes and holds the
// connection; /large sends 6 MiB (byte i is (7 * i + 3) % 253) with its
// length, /large-chunked the same in chunks without one; /over sends 24 MiB
// with its length.
const char* const kBodiesHandler = R"PY(
import http.server, os, socket, sys, threading, time
large = (bytes((7 * i + 3) % 253 for i in range(253)) * ((6 << 20) // 253 + 1))[:6 << 20]
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def do_GET(self):
        if self.path == "/announce":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            self.wfile.write(b"0123456789abcdef")
            self.wfile.flush()
            time.sleep(120)
        elif self.path == "/large-chunked":
            send_chunked(self, large, 100000)
        else:
            body = large if self.path == "/large" else large * 4 if self.path == "/over" else b""
            self.send_response(200 if body else 404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body)
            except ConnectionError:
                pass  # a client that gave the body up
)PY";

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

// Eight requests to a server that announces 1 GiB and sends 16 bytes each,
// beside two large bodies that arrive whole and, where the allocation limit
// can be set (the address sanitizer's), one of 24 MiB past a limit of
// 16 MiB and one whose buffer target would have to grow past it: those fail
// with their reason in their event, the rest go on.
TEST(HttpBodies, AnnouncedBodiesCostWhatCameAndAFailedOneFailsOnlyItsRequest) {
  CTempFolder folder;
  CHttpTestServer server(folder.Path(), kBodiesHandler);
  ASSERT_GT(server.Port(), 0) << "the test server did not start";
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

  std::string start = Store("global.announced", Call("ds_map_create"));
  for (int i = 0; i < 8; ++i)
    start += Drop(Call("ds_map_add", {Var("global.announced"), Call("http_get", {Str(base + "/announce")}), Num(0)}));
  start += Store("global.large", Call("http_get_file", {Str(base + "/large"), Str("large.bin")}));
  start += Store("global.chunked", Call("http_get_file", {Str(base + "/large-chunked"), Str("chunked.bin")}));
  start += Store("global.over", Call("http_get", {Str(base + "/over")}));
  // A buffer target: the body goes at the buffer's position when it is
  // done, here past 12 MiB, so the buffer has to grow past the limit.
  start += Store("global.buffer", Call("buffer_create", {Num(12 << 20), Num(0), Num(1)}));
  start += Store("global.into", Call("http_request", {Str(base + "/large"), Str("GET"), Call("ds_map_create"), Var("global.buffer")}));
  start += Drop(Call("buffer_seek", {Var("global.buffer"), Num(0), Num(12 << 20)}));
  start += Print({Str("ids"), Var("global.large"), Var("global.chunked"), Var("global.over"), Var("global.into")});
  start += Store("global.seen", Num(0)) + Store("global.done", Num(0));

  // Progress of an announcing request that has its 16 bytes counts it once;
  // a completion prints its map. Once all eight had their bytes and the
  // other three completed, the run ends (a room that does not exist).
  std::string event;
  event += Store("self.rid", Loaded("id"));
  event += Loaded("status") + "    push.i 1\n    cmp.i.v eq\n    bf complete\n";
  event += Call("ds_map_exists", {Var("global.announced"), Var("self.rid")}) + "    conv.v.b\n    bf check\n";
  event += Call("ds_map_find_value", {Var("global.announced"), Var("self.rid")}) + "    push.i 0\n    cmp.i.v eq\n    bf check\n";
  event += Loaded("sizeDownloaded") + "    push.i 16\n    cmp.i.v eq\n    bf check\n";
  event += Drop(Call("ds_map_replace", {Var("global.announced"), Var("self.rid"), Num(1)}));
  event += Store("global.seen", Var("global.seen") + Num(1) + "    add.v.v\n");
  event += Print({Str("announced"), Var("self.rid"), Loaded("contentLength")});
  event += "    b check\ncomplete:\n";
  event += Print({Str("done"), Var("self.rid"), Loaded("status"), Loaded("http_status"), Loaded("result")});
  event += Store("global.done", Var("global.done") + Num(1) + "    add.v.v\n");
  event += "check:\n";
  event += Var("global.seen") + "    push.i 8\n    cmp.i.v eq\n    bf out\n";
  event += Var("global.done") + "    push.i 4\n    cmp.i.v eq\n    bf out\n";
  event += Print({Str("finished")});
  event += "    push.i 99\n    pop.v.i self.room\nout:\n";

  const std::string game = "global_init\n" + start + "end\nobject watcher\n  event other 62\n" + event +
                           "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(game));
  const std::string options = SanitizerOptionsWith("allocator_may_return_null=1:max_allocation_size_mb=16");
  const std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--max-frames", "3000000",
                                              "--no-frame-limit", folder.File("game.ios")};
  const SRunResult run = RunVantor(folder, arguments, 0, {{"ASAN_OPTIONS", options}});
  ASSERT_NE(run.out.find("finished\n"), std::string::npos) << run.err.substr(0, 3000) << run.out.substr(0, 3000);
  EXPECT_NE(run.err.find("Unexisting room number: 99"), std::string::npos) << run.err.substr(0, 3000);
  EXPECT_EQ(run.err.find("out of memory"), std::string::npos) << run.err.substr(0, 3000);
  EXPECT_NE(run.out.find("announced "), std::string::npos);

  const std::string ids = run.out.substr(run.out.find("ids ") + 4, run.out.find('\n', run.out.find("ids ")) - run.out.find("ids ") - 4);
  const std::string large = ids.substr(0, ids.find(' '));
  const std::string rest = ids.substr(ids.find(' ') + 1);
  const std::string chunked = rest.substr(0, rest.find(' '));
  const std::string rest2 = rest.substr(rest.find(' ') + 1);
  const std::string over = rest2.substr(0, rest2.find(' '));
  const std::string into = rest2.substr(rest2.find(' ') + 1);
  const std::string save = folder.File("save");
  EXPECT_NE(run.out.find("done " + large + " 0 200 " + save + "/large.bin\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("done " + chunked + " 0 200 " + save + "/chunked.bin\n"), std::string::npos) << run.out;
  // The file holds the body and the zero byte after it.
  std::string expected(size_t(6 << 20) + 1, '\0');
  for (size_t i = 0; i + 1 < expected.size(); ++i) expected[i] = char((7 * i + 3) % 253);
  for (const char* name : {"/large.bin", "/chunked.bin"}) {
    const std::string got = ReadText(save + name);
    EXPECT_EQ(got.size(), expected.size()) << name;
    EXPECT_TRUE(got == expected) << name << " differs";
  }
  if (Sanitized()) {
    // A failed request reads as the others that failed: status 0, the reason as its result.
    EXPECT_NE(run.out.find("done " + over + " 0 500 Out of memory for the response\n"), std::string::npos) << run.out;
    // The buffer could not grow: the request failed, the buffer kept its place.
    EXPECT_NE(run.out.find("done " + into + " -1 200 12582912\n"), std::string::npos) << run.out;
  } else {
    EXPECT_NE(run.out.find("done " + over + " 0 200 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("done " + into + " 0 200 18874368\n"), std::string::npos) << run.out;
  }
  // Each announcing request holds its 16 bytes, not the 1 GiB announced:
  // the plain runner's peak, the bodies taken whole.
  const SRunResult plain = RunPlainVantor(folder, arguments);
  ASSERT_NE(plain.out.find("finished\n"), std::string::npos) << plain.err.substr(0, 3000) << plain.out.substr(0, 3000);
  EXPECT_NE(plain.out.find("announced "), std::string::npos);
  EXPECT_LT(plain.maxRssKb, 768 * 1024) << "peak resident KiB";
}

// A transfer in progress beside asynchronous saves that finish in the same
// pass: its progress event fires once a pass, not once more for each save
// (the pass walks the list again from its head after each finished record).
TEST(HttpBodies, AProgressEventFiresOnceAPassBesideFinishingSaves) {
  CTempFolder folder;
  CHttpTestServer server(folder.Path(), kBodiesHandler);
  ASSERT_GT(server.Port(), 0) << "the test server did not start";
  const std::string start = Store("global.req", Call("http_get", {Str("http://127.0.0.1:" + std::to_string(server.Port()) + "/announce")})) +
                            Store("global.seen", Num(0)) + Store("global.steps", Num(0)) +
                            Store("global.b", Call("buffer_create", {Num(4), Num(0), Num(1)}));
  std::string save;
  for (int i = 0; i < 3; ++i)
    save += Drop(Call("buffer_save_async", {Var("global.b"), Str("s" + std::to_string(i) + ".bin"), Num(0), Num(4)}));
  // Once the transfer is in progress: five steps that each save three
  // files, then the run ends (a room that does not exist).
  const std::string step =
      Var("global.seen") + "    push.i 1\n    cmp.i.v eq\n    bf out\n" +
      Var("global.steps") + "    push.i 5\n    cmp.i.v eq\n    bf go\n    push.i 99\n    pop.v.i self.room\n    b out\ngo:\n" +
      Print({Str("step")}) + save + Store("global.steps", Var("global.steps") + Num(1) + "    add.v.v\n") + "out:\n";
  const std::string progress = Loaded("id") + Var("global.req") + "    cmp.v.v eq\n    bf out\n" +
                               Print({Str("progress")}) + Store("global.seen", Num(1)) + "out:\n";
  const std::string game = "global_init\n" + start + "end\nobject watcher\n  event step\n" + step +
                           "  end\n  event other 62\n" + progress + "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunProgram(folder, {"timeout", "-s", "KILL", "100", VANTOR_BINARY, "--save-dir",
                                             folder.File("save"), "--max-frames", "3000000", "--no-frame-limit",
                                             folder.File("game.ios")});
  ASSERT_NE(run.err.find("Unexisting room number: 99"), std::string::npos) << run.err.substr(0, 3000);
  std::string lines;
  std::istringstream out(run.out);
  for (std::string line; std::getline(out, line);)
    if (line == "step" || (line == "progress" && !lines.empty())) lines += line + " ";
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += "step progress ";
  EXPECT_EQ(lines, expected);
}

}  }  // namespace
