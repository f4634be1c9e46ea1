// HTTP requests of scripts through the vantor binary against a real server
// on 127.0.0.1: get, get to a file, post, a generic request with headers,
// progress and completion maps, refused schemes and redirects, a failed
// connection.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "http_server.h"
#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Expressions in the assembler's syntax, each leaving one value.
std::string Num(int v) { return "    push.i " + std::to_string(v) + "\n    conv.i.v\n"; }
std::string Find(const std::string& key) { return Call("ds_map_find_value", {Var("self.async_load"), Str(key)}); }
// Prints the values' texts joined by blanks.
std::string Print(const std::vector<std::string>& values) {
  std::string code = Call("string", {values[0]});
  for (size_t i = 1; i < values.size(); ++i) code += Str(" ") + "    add.v.v\n" + Call("string", {values[i]}) + "    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}

TEST(HttpEndToEnd, RequestsDeliverProgressAndCompletionMaps) {
  CTempFolder folder;
  CHttpTestServer server(folder.Path());
  ASSERT_GT(server.Port(), 0) << "the test server did not start";
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string closed = "http://127.0.0.1:" + std::to_string(server.ClosedPort()) + "/";
  WriteBytes(folder.File("save/keep.txt"), {'o', 'l', 'd'});

  std::string start;
  start += Store("global.g", Call("http_get", {Str(base + "/hello")}));
  start += Store("global.f", Call("http_get_file", {Str(base + "/bytes"), Str("dl/sub/got.bin")}));
  start += Store("global.p", Call("http_post_string", {Str(base + "/echo"), Str("a=1&b=2")}));
  start += Store("global.m", Call("ds_map_create"));
  start += Drop(Call("ds_map_add", {Var("global.m"), Str("X-Custom"), Str("custom-value")}));
  start += Store("global.r", Call("http_request", {Str(base + "/headers"), Str("PUT"), Var("global.m"), Str("put-body")}));
  start += Store("global.s", Call("http_get", {Str(base + "/slow")}));
  start += Store("global.red", Call("http_get", {Str(base + "/to-file")}));
  start += Store("global.fail", Call("http_get", {Str(closed)}));
  start += Store("global.keep", Call("http_get_file", {Str(closed), Str("keep.txt")}));
  start += Store("global.big", Call("http_get_file", {Str(base + "/big"), Str("big.bin")}));
  start += Store("global.chunked", Call("http_get_file", {Str(base + "/big-chunked"), Str("chunked.bin")}));
  // A body without a type of the script's: none is sent.
  start += Store("global.none", Call("ds_map_create"));
  start += Store("global.typeless", Call("http_request", {Str(base + "/echo"), Str("POST"), Var("global.none"), Str("x=1")}));
  start += Print({Str("refused"), Call("http_get", {Str("ftp://127.0.0.1/x")}),
                  Call("http_get", {Str("HTTP://127.0.0.1/x")}), Call("http_get_file", {Str("file:///etc/hostname"), Str("x")})});
  start += Print({Str("ids"), Var("global.g"), Var("global.f"), Var("global.p"), Var("global.r"), Var("global.s"),
                  Var("global.red"), Var("global.fail"), Var("global.keep"), Var("global.big"), Var("global.chunked"),
                  Var("global.typeless")});
  start += Store("global.released", Num(0)) + Store("global.done", Num(0));

  // Progress of the slow request asks for the rest once; every completion
  // prints its map, and the twelfth ends the run (a room that does not exist).
  std::string event;
  event += Store("self.st", Find("status"));
  event += Var("self.st") + "    push.i 1\n    cmp.i.v eq\n    bf complete\n";
  event += Print({Str("progress"), Find("id"), Find("sizeDownloaded"), Find("contentLength")});
  event += Var("global.released") + "    push.i 0\n    cmp.i.v eq\n    bf out\n";
  event += Find("id") + Var("global.s") + "    cmp.v.v eq\n    bf out\n";
  event += Store("global.released", Num(1));
  event += Drop(Call("http_get", {Str(base + "/release")}));
  event += "    b out\ncomplete:\n";
  event += Print({Str("done"), Find("id"), Find("status"), Find("http_status"),
                  Call("ds_map_find_value", {Find("response_headers"), Str("X-Test")}), Find("result")});
  event += Store("global.done", Var("global.done") + "    push.i 1\n    add.i.v\n");
  event += Var("global.done") + "    push.i 12\n    cmp.i.v eq\n    bf out\n";
  event += "    push.i 99\n    pop.v.i self.room\nout:\n";

  const std::string game = "global_init\n" + start + "end\nobject watcher\n  event other 62\n" + event +
                           "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
  SRunResult run = RunGame(folder, Game(game), {}, 3000000);
  // The run ends when the twelfth request has completed.
  EXPECT_NE(run.err.find("Unexisting room number: 99"), std::string::npos) << run.err << run.out;

  std::istringstream lines(run.out);
  std::string line, ids;
  while (std::getline(lines, line))
    if (line.starts_with("ids ")) ids = line.substr(4);
  std::istringstream idText(ids);
  std::string g, f, p, r, s, red, fail, keep, big, chunked, typeless;
  idText >> g >> f >> p >> r >> s >> red >> fail >> keep >> big >> chunked >> typeless;
  ASSERT_FALSE(typeless.empty()) << run.out;
  const std::string save = folder.File("save");

  EXPECT_NE(run.out.find("refused -1 -1 -1\n"), std::string::npos) << run.out;
  for (const std::string& expected : {
           "done " + g + " 0 200 yes hello body",
           "done " + f + " 0 200 undefined " + save + "/dl/sub/got.bin",
           "done " + p + " 0 200 undefined POST application/x-www-form-urlencoded a=1&b=2",
           "done " + r + " 0 201 undefined PUT custom-value put-body",
           "progress " + s + " 5 10",
           "done " + s + " 0 200 undefined first-last",
           "done " + keep + " 0 0 undefined " + save + "/keep.txt",
           "done " + typeless + " 0 200 undefined POST  x=1",
           "done " + big + " 0 200 undefined " + save + "/big.bin",
           "done " + chunked + " 0 200 undefined " + save + "/chunked.bin",
       })
    EXPECT_NE(run.out.find(expected + "\n"), std::string::npos) << expected << " in\n" << run.out;
  // A redirect to another scheme is not followed; a refused connection got
  // no response: status 0, not a server's error.
  EXPECT_NE(run.out.find("done " + red + " 0 302 undefined "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("done " + fail + " 0 0 undefined Couldn't connect"), std::string::npos) << run.out;
  // The file holds the response and a zero byte; a failed download writes
  // the failure's description (its zero and the record's one after it).
  EXPECT_EQ(ReadText(save + "/dl/sub/got.bin"), std::string("\x01\x02\x00\x03\xff\x00", 6));
  const std::string failure = ReadText(save + "/keep.txt");
  EXPECT_TRUE(failure.starts_with("Couldn't connect")) << failure;
  EXPECT_TRUE(failure.ends_with(std::string(2, '\0'))) << failure;
  // Large bodies arrive whole, with a length announced and without one.
  std::string large(5000001, '\0');
  for (size_t i = 0; i + 1 < large.size(); ++i) large[i] = char(i % 251);
  EXPECT_TRUE(ReadText(save + "/big.bin") == large);
  EXPECT_TRUE(ReadText(save + "/chunked.bin") == large);
}

}  }  // namespace
