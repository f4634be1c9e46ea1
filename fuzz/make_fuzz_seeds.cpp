// Writes the seed corpora of the reader fuzz targets with the runner's own
// writers: ds_*_write, ini_close, json_encode, Base64_Encode, buffer_save,
// the PNG writer, the saved-game writer, the high-score file, the local
// notifications' schedule and the vector writer. Usage: make_fuzz_seeds
// <corpus folder>. The seeds of the audio, font, skeleton, text, unzip,
// debugger, network and object_types targets, and some of the image target's, are files
// made once by the tools the tests use (the image fixtures, ImageMagick, sox,
// lame, Python's zipfile) or by hand, each with its mode byte in front.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/base64.h"
#include "fuzz_support.h"
#include "library/library_services.h"
#include "platform/push_notifications.h"
#include "rendering/png_writer.h"
#include "runner/high_scores.h"
#include "saved_game_world.h"
#include "vector_writer.h"
#include "world/room_activation.h"

namespace {

std::filesystem::path g_root;

void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(g_root / target);
  std::ofstream(g_root / target / name, std::ios::binary) << bytes;
}

std::string TextResult(const char* name, std::initializer_list<SValue> values) {
  SValue r = fuzz::Call(name, values);
  std::string text = SValue_Kind(r) == VALUE_STRING && r.pRefString && r.pRefString->m_pString
                         ? r.pRefString->m_pString : "";
  SValue_Clear(r);
  return text;
}

using fuzz::Real;
using fuzz::Text;

void ContainerSeeds() {
  // The first byte picks the kind: list, map, grid, queue, stack, priority.
  double id = fuzz::CallReal("ds_list_create", {});
  fuzz::CallDrop("ds_list_add", {Real(id), Real(1.5), Text("two"), Real(-3)});
  Seed("ds_read", "list", std::string(1, char(0)) + TextResult("ds_list_write", {Real(id)}));
  double map = fuzz::CallReal("ds_map_create", {});
  fuzz::CallDrop("ds_map_add", {Real(map), Text("key"), Text("value")});
  fuzz::CallDrop("ds_map_add", {Real(map), Real(7), Real(0.25)});
  Seed("ds_read", "map", std::string(1, char(1)) + TextResult("ds_map_write", {Real(map)}));
  double grid = fuzz::CallReal("ds_grid_create", {Real(3), Real(2)});
  fuzz::CallDrop("ds_grid_set", {Real(grid), Real(1), Real(1), Text("cell")});
  fuzz::CallDrop("ds_grid_set", {Real(grid), Real(2), Real(0), Real(9)});
  Seed("ds_read", "grid", std::string(1, char(2)) + TextResult("ds_grid_write", {Real(grid)}));
  double queue = fuzz::CallReal("ds_queue_create", {});
  fuzz::CallDrop("ds_queue_enqueue", {Real(queue), Real(4), Text("five")});
  Seed("ds_read", "queue", std::string(1, char(3)) + TextResult("ds_queue_write", {Real(queue)}));
  double stack = fuzz::CallReal("ds_stack_create", {});
  fuzz::CallDrop("ds_stack_push", {Real(stack), Text("top"), Real(8)});
  Seed("ds_read", "stack", std::string(1, char(4)) + TextResult("ds_stack_write", {Real(stack)}));
  double priority = fuzz::CallReal("ds_priority_create", {});
  fuzz::CallDrop("ds_priority_add", {Real(priority), Text("low"), Real(1)});
  fuzz::CallDrop("ds_priority_add", {Real(priority), Real(12), Real(5)});
  Seed("ds_read", "priority", std::string(1, char(5)) + TextResult("ds_priority_write", {Real(priority)}));
  DS_FreeAll();
}

void IniSeeds() {
  fuzz::CallDrop("ini_open_from_string", {Text("")});
  fuzz::CallDrop("ini_write_string", {Text("player"), Text("name"), Text("Ada Lovelace")});
  fuzz::CallDrop("ini_write_real", {Text("player"), Text("level"), Real(12.5)});
  fuzz::CallDrop("ini_write_string", {Text("options"), Text("sound"), Text("on")});
  const std::string text = TextResult("ini_close", {});
  Seed("ini", "string", std::string(1, char(0)) + text);
  Seed("ini", "file", std::string(1, char(1)) + text);
}

void JsonSeeds() {
  double inner = fuzz::CallReal("ds_map_create", {});
  fuzz::CallDrop("ds_map_add", {Real(inner), Text("x"), Real(1.25)});
  double list = fuzz::CallReal("ds_list_create", {});
  fuzz::CallDrop("ds_list_add", {Real(list), Real(1), Text("two \"quoted\" \\ \xC3\xA9")});
  double map = fuzz::CallReal("ds_map_create", {});
  fuzz::CallDrop("ds_map_add", {Real(map), Text("name"), Text("seed")});
  fuzz::CallDrop("ds_map_add_list", {Real(map), Text("items"), Real(list)});
  fuzz::CallDrop("ds_map_add_map", {Real(map), Text("inner"), Real(inner)});
  Seed("json", "nested", TextResult("json_encode", {Real(map)}));
  double flat = fuzz::CallReal("ds_map_create", {});
  fuzz::CallDrop("ds_map_add", {Real(flat), Text("score"), Real(-12345.5)});
  Seed("json", "flat", TextResult("json_encode", {Real(flat)}));
  DS_FreeAll();
}

void CsvSeeds() {
  Seed("csv", "plain", "a,b,c\r\n1,2,3\r\n");
  Seed("csv", "quoted", "\"x, y\",\"say \"\"hi\"\"\",z\n\n4,5\r6\n");
}

void Base64Seeds() {
  // Capacity byte, offset byte (16 is offset 0), then the text.
  for (const std::string& bytes : {std::string("a"), std::string("ab"), std::string("abc\x00\xFF", 5)}) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    Base64_Encode(bytes.data(), int32_t(bytes.size()), text.data());
    text.resize(text.size() - 1);
    Seed("base64", "of" + std::to_string(bytes.size()), std::string{char(8), char(17)} + text);
  }
}

void ImageSeeds() {
  // PNGs written by the runner's own PNG writer (through the save area), and
  // a 1 x 1 GIF with a transparent index, each behind the target's mode byte
  // (0 the PNG decoder, 2 the GIF decoder).
  const uint8_t pixels[4 * 6] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128,
                                 0,   0, 0, 0,   9, 9,   9, 9,   255, 255, 255, 255};
  for (const auto& [name, width, height] : {std::tuple{"png1x1", 1, 1}, std::tuple{"png3x2", 3, 2}}) {
    if (!write_png_file("seed.png", pixels, width, height)) continue;
    int64_t length = 0;
    if (uint8_t* bytes = LoadSave_ReadSaveFile("seed.png", &length)) {
      Seed("image", name, std::string(1, '\0') + std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
      MemoryManager::Free(bytes);
    }
  }
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
                         0x21, 0xF9, 4, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B};
  Seed("image", "gif1x1", std::string(1, '\2') + std::string(reinterpret_cast<const char*>(gif), sizeof gif));
}

void BufferSeeds() {
  // Plan byte count, the plan (types: u8, u16, f32, string, text...), then the file.
  const double b = fuzz::CallReal("buffer_create", {Real(1), Real(1), Real(1)});
  const int types[] = {1, 3, 8, 11, 5, 9, 10, 12};  // buffer type numbers minus 1 are the plan bytes
  std::string plan;
  for (int type : types) {
    plan += char(type - 1);
    fuzz::CallDrop("buffer_write", {Real(b), Real(type), type == 11 ? Text("saved") : Real(type * 3)});
  }
  fuzz::CallDrop("buffer_write", {Real(b), Real(13), Text("tail text")});
  plan += char(12);
  fuzz::CallDrop("buffer_save", {Real(b), Text("seed.bin")});
  fuzz::CallDrop("buffer_delete", {Real(b)});
  std::ifstream in(fuzz::SaveArea() + "seed.bin", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  Seed("buffer", "typed", std::string(1, char(plan.size())) + plan + file);
}

void SavedGameSeeds() {
  const std::vector<uint8_t> saved = FuzzSavedGame_Start();
  Seed("saved_game", "first_room", std::string(saved.begin(), saved.end()));
  // Saved while the b instances wait, deactivated, on the active list for
  // the end of the event.
  Instance_DeactivateObject(nullptr, nullptr, 1);
  CBuffer deactivating(1, BUFFER_GROW, 1);
  Run_WriteSavedGame(&deactivating);
  Seed("saved_game", "deactivating",
       std::string(deactivating.m_pData, deactivating.m_pData + deactivating.m_Position));
  Instance_ActivateObject(nullptr, nullptr, 1);
}

void HighScoreSeeds() {
  HighScore_Reset();
  HighScore_Add("Ada", 900);
  HighScore_Add("", 10);
  HighScore_Add(nullptr, 5);
  Seed("high_scores", "table", HighScore_FileBytes());
  HighScore_Reset();
}

void CommandLineSeeds() {
  Seed("command_line", "game", "-game \"/games/my game.ios\" -debug -noaudio");
  Seed("command_line", "options",
       "-output log.txt -debugoutput dbg.txt -profiledump dump.txt 30 -sleepmargin 4 -record r.bin -headless");
  Seed("command_line", "launch", "vnplayer://level/2/ -exit \"back.ios\" -dir x -trace -ext");
}

// The vantor command's arguments, each ended by a NUL byte.
void HostOptionsSeed(const std::string& name, std::initializer_list<std::string> arguments) {
  std::string bytes;
  for (const std::string& argument : arguments) bytes += argument + '\0';
  Seed("host_options", name, bytes);
}

void HostOptionsSeeds() {
  HostOptionsSeed("run", {"--max-frames", "10", "--no-frame-limit", "game.ios", "-noaudio", "-debug"});
  HostOptionsSeed("every", {"--save-dir", "saves", "--fake-clock", "--input", "keys.txt", "my folder", "-dir",
                            "a b", "", "-profiledump", "dump.txt", "30"});
  HostOptionsSeed("help", {"--help"});
  HostOptionsSeed("missing", {"--max-frames"});
  HostOptionsSeed("quote", {"game.ios", "-dir", "a\"b"});
}

// The schedule as the runner writes it, and the first form (due in seconds).
void LocalNotificationSeeds() {
  Push_Reset();
  Push_ScheduleLocalNotification(2.5, "Come back!", "level=3");
  Push_ScheduleLocalNotification(86400, "tab\there\nand a line", "back\\slash");
  std::ifstream in(fuzz::SaveArea() + "local_notifications.txt", std::ios::binary);
  Seed("local_notifications", "written", std::string(std::istreambuf_iterator<char>(in), {}));
  Push_Reset();
  Seed("local_notifications", "seconds", "VNTF 1\nbadge 2\n1700000000\tm\td\n1700000005\tx\\ty\tz\nend\n");
}

void InputFileSeeds() {
  Seed("input_file", "taps",
       "# A double tap, then a key held.\nframe 2\ntouch 0 100 110\nframe 3\nlift 0\nframe 5\ntouch 0 101 110\n"
       "frame 6\nlift 0\nframe 10\nkey down 65\nframe +3\nkey up 65\n");
  Seed("input_file", "every",
       "key tap 0x20\nbutton click 2 1\nwheel up 3\nmove 0 -5 7\nframe 4\ntouch 9 1000000 -1000000\n"
       "lift 9 1 2\nanswer yes\nanswer no\nbutton down 1\nbutton up 3 0\n");
}

// Vector-sprite data from the vector writer: a rectangle with a line and a
// gradient beside a second one, with a mask (version 8), the old head (version 4),
// a palette bitmap of no width (version 7) and a box past the int32 range.
void VectorSeeds() {
  SVectorWriterItem shape = VectorWriter_Rectangle(7, 0, 0, 10, 10, 0xFF0000FFu);
  SVectorWriterSubShape& sub = shape.subShapes[0];
  sub.lineColours.push_back(0xFF00FF00u);
  sub.meshes[0].line = 0;
  sub.meshes[0].linePoints = {0, 0, 200, 0, 200, 20};
  sub.meshes[0].lineTriangles = {0, 1, 2};
  SVectorWriterFill gradient;
  gradient.type = 2;
  gradient.stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
  sub.fills.push_back(gradient);
  SVectorWriterSprite sprite = VectorWriter_Sprite({shape, VectorWriter_Rectangle(8, 2, 2, 4, 4, 0x80FFFFFFu)}, 10, 10);
  sprite.maskWidth = sprite.maskHeight = 2;
  sprite.masks = {{0x83}};
  const std::vector<uint8_t> bytes = VectorWriter_Write(sprite);
  Seed("vector", "shapes", std::string(bytes.begin(), bytes.end()));
  SVectorWriterSprite old = VectorWriter_Sprite({VectorWriter_Rectangle(1, 0, 0, 4, 4, 0xFFFFFFFFu)}, 4, 4);
  old.version = 4;
  old.versionWord = false;
  const std::vector<uint8_t> oldBytes = VectorWriter_Write(old);
  Seed("vector", "version4", std::string(oldBytes.begin(), oldBytes.end()));
  // A palette bitmap of version 7 whose rows hold no pixels (refused).
  SVectorWriterSprite palette;
  palette.version = 7;
  SVectorWriterItem flat;
  flat.type = 2, flat.bitmapKind = 5, flat.width = 0, flat.height = 0x7FFFFFFF;
  flat.block3 = {1, 2, 3, 4};
  palette.items = {flat};
  const std::vector<uint8_t> flatBytes = VectorWriter_Write(palette);
  Seed("vector", "flat_palette", std::string(flatBytes.begin(), flatBytes.end()));
  // A box past what 32-bit integers hold (1e12 twips, 5e10 pixels, a side).
  SVectorWriterSprite huge = VectorWriter_Sprite({VectorWriter_Rectangle(5, 0, 0, 6, 3, 0xFF0000FFu)}, 6, 3);
  huge.left = huge.top = -1e12f;
  huge.right = huge.bottom = 1e12f;
  const std::vector<uint8_t> hugeBytes = VectorWriter_Write(huge);
  Seed("vector", "huge_box", std::string(hugeBytes.begin(), hugeBytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  g_root = argv[1];
  fuzz::QuietRunner();
  SavedGameSeeds();  // the game's load registers every built-in area
  ContainerSeeds();
  IniSeeds();
  JsonSeeds();
  CsvSeeds();
  Base64Seeds();
  BufferSeeds();
  ImageSeeds();
  HighScoreSeeds();
  CommandLineSeeds();
  HostOptionsSeeds();
  LocalNotificationSeeds();
  InputFileSeeds();
  VectorSeeds();
  return 0;
}
