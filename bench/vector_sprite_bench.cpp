// Vector sprites of many gradient fills added by sprite_add: a ".zts" file of
// one 8 x 8 square whose sub-shape holds COUNT linear gradients (each a
// texture of 256 x 1, 3 KB of image room), added by a written game run by
// the vantor program, under an image room of 64 MB (VANTOR_IMAGE_MEMORY_MB;
// 21,845 such gradients fit) and of 1,024 MB. Prints the milliseconds the
// sprite_add took (timed by the game with get_timer, the best of REPEAT
// runs), whether it was added or refused, and the whole run's elapsed time.
// A file refused for its room should cost no more than the part of it the
// room accepted; a file within the room, time linear in its gradients.
//   vector_sprite_bench [REPEAT]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_writer.h"
#include "vector_writer.h"

namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteGradients(const std::string& path, int32_t count) {
  SVectorWriterItem square = VectorWriter_Rectangle(1, 0, 0, 8, 8, 0xFFFFFFFFu);
  SVectorWriterFill gradient;
  gradient.type = 2, gradient.kind = 0;
  gradient.stops = {{0, 0xFF0000FFu}, {255, 0xFF00FF00u}};
  square.subShapes[0].fills.assign(size_t(count), gradient);
  SVectorWriterSprite sprite = VectorWriter_Sprite({square}, 8, 8);
  WriteFile(path, VectorWriter_Write(sprite));
}

// A game whose create event times sprite_add of the file and prints
// "added <ms> <index>".
bool WriteGame(const std::string& path, const std::string& file) {
  const std::string zero = "    push.i 0\n    conv.i.v\n";
  const std::string text =
      "object timer\n  event create\n"
      "    call.i get_timer 0\n    pop.v.v global.t\n" +
      zero + zero + zero + zero + "    push.i 1\n    conv.i.v\n    push.s \"" + file +
      "\"\n    conv.s.v\n    call.i sprite_add 6\n    pop.v.v global.s\n"
      "    call.i get_timer 0\n    push.v global.t\n    sub.v.v\n    push.d 1000\n    conv.d.v\n    div.v.v\n"
      "    pop.v.v global.e\n"
      "    push.s \"added \"\n    conv.s.v\n    push.v global.e\n    call.i string 1\n    add.v.v\n"
      "    push.s \" \"\n    conv.s.v\n    add.v.v\n    push.v global.s\n    call.i string 1\n    add.v.v\n"
      "    call.i show_debug_message 1\n    popz.v\n"
      "  end\nend\nroom r0 width 32 height 32\n  instance timer 0 0\nend\n";
  std::vector<uint8_t> bytes;
  std::string error;
  if (!GameWriter_BuildFromText(text, bytes, error)) {
    std::fprintf(stderr, "game text: %s\n", error.c_str());
    return false;
  }
  WriteFile(path, bytes);
  return true;
}

struct SResult {
  double addMs = -1, runMs = -1;
  int index = -2;
};

SResult RunOnce(const std::string& folder, const char* megabytes) {
  const std::string command = "cd '" + folder + "' && VANTOR_IMAGE_MEMORY_MB=" + megabytes + " '" VANTOR_BINARY
                              "' --max-frames 1 --no-frame-limit '" + folder + "/game.ios' 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  FILE* out = popen(command.c_str(), "r");
  SResult result;
  if (!out) return result;
  char line[4096];
  while (std::fgets(line, sizeof line, out)) {
    double ms = 0;
    int index = 0;
    if (std::sscanf(line, "added %lf%d", &ms, &index) == 2) result.addMs = ms, result.index = index;
  }
  pclose(out);
  result.runMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeat = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("vector-sprite-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  std::printf("%-10s %-8s %12s %12s %s\n", "gradients", "room", "sprite_add", "whole run", "result");
  for (const int32_t count : {10000, 100000}) {
    const std::string file = "g" + std::to_string(count) + ".zts";
    WriteGradients(folder + "/" + file, count);
    if (!WriteGame(folder + "/game.ios", file)) return 1;
    for (const char* megabytes : {"64", "1024"}) {
      SResult best;
      for (int i = 0; i < repeat; ++i) {
        const SResult r = RunOnce(folder, megabytes);
        if (best.addMs < 0 || (r.addMs >= 0 && r.addMs < best.addMs)) best = r;
      }
      std::printf("%-10d %-8s %9.1f ms %9.1f ms %s\n", count, (std::string(megabytes) + " MB").c_str(), best.addMs,
                  best.runMs, best.index >= 0 ? "added" : best.index == -1 ? "refused" : "no answer");
    }
  }
  if (!std::getenv("VECTOR_BENCH_KEEP")) std::filesystem::remove_all(folder);
  return 0;
}
