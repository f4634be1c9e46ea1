// Every built-in that reads a file of the bundle, the name of its file
// taken in the save area by a folder, a fifo or a socket, or the file itself
// a folder or a fifo: something in the save area that is no regular file
// never hides the bundle's file (the reader answers as it does with nothing
// there), and a bundle file that is no regular file answers as a missing
// one, without waiting on a fifo (a run that hung would meet its bound).
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "code_builders.h"
#include "error_rows.h"
#include "image_compare.h"
#include "run_vantor.h"
#include "skeleton_files.h"
#include "test_python.h"

namespace { namespace VANTOR_UNITY_ID {

namespace fs = std::filesystem;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// What lies at a reader's file name: the bundle's file alone (found), nothing
// (missing), the bundle's file behind something of its name in the save area
// (answers as found), or something else in the bundle's file's place and
// nothing in the save area (answers as missing).
enum class EPlace { kFound, kMissing, kSaveFolder, kSaveFifo, kSaveSocket, kFolder, kFifo };

struct SPlace {
  EPlace place;
  const char* words;  // in the row's name
  const char* tag;    // in the file's name
};

const std::vector<SPlace>& Places() {
  static const std::vector<SPlace> places = {
      {EPlace::kFound, "found", "found"},
      {EPlace::kMissing, "missing", "missing"},
      {EPlace::kSaveFolder, "behind a folder in the save area", "sdir"},
      {EPlace::kSaveFifo, "behind a fifo in the save area", "sfifo"},
      {EPlace::kSaveSocket, "behind a socket in the save area", "ssock"},
      {EPlace::kFolder, "a folder", "dir"},
      {EPlace::kFifo, "a fifo", "fifo"},
  };
  return places;
}

bool AnswersAsFound(EPlace place) {
  return place == EPlace::kFound || place == EPlace::kSaveFolder || place == EPlace::kSaveFifo ||
         place == EPlace::kSaveSocket;
}

// A reader of bundle files: its file's extension and bytes (from the
// folder made for the run), the code that reads the file named by global.n
// and prints "answer" and what it answered, and texts whose presence in
// the row's output (both streams) is part of its answer; the major version
// of the games that have the reader; the extension of a file the reader
// reads beside it, in the bundle in every place.
struct SReader {
  std::string name;
  std::string extension;
  std::string code;
  std::vector<std::string> said;
  int major = 2;
  std::string beside = {};
};

std::string AtLeastZero(const std::string& expression) {
  return expression + Num(0) + "    cmp.v.v ge\n    conv.b.v\n";
}

std::vector<SReader> Readers() {
  const std::string n = Var("global.n");
  auto answer = [](const std::vector<std::string>& values) {
    std::vector<std::string> all = {Str("answer")};
    all.insert(all.end(), values.begin(), values.end());
    return Print(all);
  };
  std::vector<SReader> readers = {
      {"load_csv", ".csv", answer({AtLeastZero(Call("load_csv", {n}))}), {}},
      {"file_text_open_read", ".txt",
       Store("global.f", Call("file_text_open_read", {n})) + answer({AtLeastZero(Var("global.f"))}), {}},
      {"file_bin_open", ".dat", answer({AtLeastZero(Call("file_bin_open", {n, Num(0)}))}), {}},
      {"file_open_read", ".txt",
       Drop(Call("file_open_read", {n})) + answer({Call("file_read_string")}) + Drop(Call("file_close")), {}},
      {"ini_open", ".ini",
       Drop(Call("ini_open", {n})) + answer({Call("ini_read_string", {Str("s"), Str("k"), Str("none")})}) +
           Drop(Call("ini_close")),
       {}},
      {"gamepad_add_hardware_mapping_from_file", ".txt",
       answer({Call("gamepad_add_hardware_mapping_from_file", {n})}), {}},
      {"cloud_file_save", ".txt", answer({Call("cloud_file_save", {n, Str("d")})}), {"Failed to open file"}},
      {"file_copy", ".txt", answer({Call("file_copy", {n, n + Str(".copy") + "    add.v.v\n"})}), {}},
      {"sprite_add", ".png",
       answer({AtLeastZero(Call("sprite_add", {n, Num(1), Num(0), Num(0), Num(0), Num(0)}))}), {}},
      {"sprite_replace", ".png",
       answer({Call("sprite_replace", {Num(0), n, Num(1), Num(0), Num(0), Num(0), Num(0)})}), {}},
      {"background_add", ".png", answer({AtLeastZero(Call("background_add", {n, Num(0), Num(0)}))}), {}},
      {"background_replace", ".png", answer({Call("background_replace", {Num(0), n, Num(0), Num(0)})}), {}},
      {"action_replace_sprite", ".png",
       Drop(Call("action_replace_sprite", {Num(0), n, Num(1)})) + answer({}), {"File does not exist."}},
      {"sha1_file", ".txt", answer({Call("sha1_file", {n})}), {}},
      {"md5_file", ".txt", answer({Call("md5_file", {n})}), {}},
      {"d3d_model_load", ".txt", answer({Call("d3d_model_load", {Call("d3d_model_create"), n})}), {}, 1},
      {"buffer_load", ".dat", answer({AtLeastZero(Call("buffer_load", {n}))}), {}},
      {"zip_unzip", ".zip", answer({Call("zip_unzip", {n, n + Str(".out") + "    add.v.v\n"})}), {}},
      {"url_open", ".txt", Drop(Call("url_open", {n})) + answer({}), {"Protocol missing", "Open URL: file:/"}},
      {"game_load", ".sav", Drop(Call("game_load", {n})) + answer({}), {"not found"}},
      {"sprite_add of a skeleton", ".json",
       answer({AtLeastZero(Call("sprite_add", {n, Num(1), Num(0), Num(0), Num(0), Num(0)}))}), {}, 2, ".atlas"},
  };
  if (fs::exists(kFont))
    readers.push_back({"font_add", ".ttf",
                       answer({AtLeastZero(Call("font_add", {n, Num(12), Num(0), Num(0), Num(32), Num(127)}))}), {}});
  return readers;
}

struct SRow {
  std::string name;
  size_t reader;
  EPlace place;
  std::string file;  // the name the row reads
};

std::vector<SRow> Rows(const std::vector<SReader>& readers) {
  std::vector<SRow> rows;
  for (size_t r = 0; r < readers.size(); ++r)
    for (const SPlace& place : Places())
      rows.push_back({readers[r].name + " " + place.words, r, place.place,
                      "r" + std::to_string(r) + "_" + place.tag + readers[r].extension});
  return rows;
}

// The bytes each extension's file holds in the bundle: ones its reader takes.
struct SFileBytes {
  std::vector<uint8_t> text;  // a CSV line, an INI key, a mapping, a model's words
  std::vector<uint8_t> png, zip, font, rig, atlas;
};

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> FileOf(const std::string& path) {
  const std::string text = ReadText(path);
  return Bytes(text);
}

SFileBytes MakeFileBytes(const CTempFolder& folder) {
  SFileBytes bytes;
  bytes.text = Bytes("a,b\n[s]\nk=v\nfile,pad,b:b1\n");
  // Also the skeletons' page.
  SImage image;
  image.width = image.height = 8;
  image.pixels.assign(256, 200);
  std::string error;
  EXPECT_TRUE(Image_WritePng(folder.File("rig.png"), image, error)) << error;
  bytes.png = FileOf(folder.File("rig.png"));
  bytes.rig = Bytes(kSkeletonRig);
  bytes.atlas = Bytes(kSkeletonAtlas);
  const std::string zip = folder.File("one.zip");
  const std::string command = std::string(TestPython()) +
                              " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                              "z.writestr('in.txt', 'in'); z.close()\" " + zip;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  bytes.zip = FileOf(zip);
  if (fs::exists(kFont)) bytes.font = FileOf(kFont);
  return bytes;
}

const std::vector<uint8_t>& BytesFor(const SFileBytes& bytes, const std::string& extension) {
  if (extension == ".png") return bytes.png;
  if (extension == ".zip") return bytes.zip;
  if (extension == ".ttf") return bytes.font;
  if (extension == ".json") return bytes.rig;
  if (extension == ".atlas") return bytes.atlas;
  return bytes.text;
}

void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);  // the socket's name stays
}

// Lays out what the row's place holds in folder (the bundle) and its save area.
void Lay(const CTempFolder& folder, const SRow& row, const std::vector<uint8_t>& bytes) {
  const std::string bundle = folder.File(row.file), save = folder.File("save/" + row.file);
  if (AnswersAsFound(row.place)) WriteBytes(bundle, bytes);
  switch (row.place) {
    case EPlace::kSaveFolder: fs::create_directories(save); break;
    case EPlace::kSaveFifo: ASSERT_EQ(mkfifo(save.c_str(), 0644), 0) << save; break;
    case EPlace::kSaveSocket: MakeSocket(save); break;
    case EPlace::kFolder: fs::create_directories(bundle); break;
    case EPlace::kFifo: ASSERT_EQ(mkfifo(bundle.c_str(), 0644), 0) << bundle; break;
    default: break;
  }
}

// The game of the rows given, of the major version: one instance reads them
// all in its create event, each after its marks.
std::string ReadersGame(const std::vector<SReader>& readers, const std::vector<SRow>& rows,
                        const std::vector<size_t>& which, int major) {
  std::string code;
  for (size_t k : which)
    code += RowMarks(rows[k].name) + Store("global.n", Str(rows[k].file)) + readers[rows[k].reader].code;
  return "major " + std::to_string(major) +
         "\nsprite square size 16 16\nbackground bg size 16 16\nobject reader visible 0\n" + EventOf("create", code) +
         "end\nroom r0 width 32 height 24\n  instance reader 0 0\nend\n";
}

// The row's answer: its "answer" line, and which of its reader's texts it said.
std::string AnswerOf(const SReader& reader, const std::string& out, const std::string& err) {
  const size_t at = out.find("answer");
  std::string answer = at == std::string::npos ? "(no answer)" : out.substr(at, out.find('\n', at) - at);
  for (const std::string& text : reader.said)
    answer += ((out + err).find(text) != std::string::npos ? " | said " : " | unsaid ") + text;
  return answer;
}

// Runs the rows of the major version's readers as one game, each row's
// answer into answers under its name.
void AnswerRows(const std::vector<SReader>& readers, int major, std::map<std::string, std::string>& answers) {
  std::vector<SRow> rows;
  for (const SRow& row : Rows(readers))
    if (readers[row.reader].major == major) rows.push_back(row);
  std::vector<std::string> names;
  for (const SRow& row : rows) names.push_back(row.name);
  ExpectErrorRowsInOneRun(
      names,
      [&](const std::vector<size_t>& which) {
        CTempFolder folder;
        fs::create_directories(folder.File("save"));
        const SFileBytes bytes = MakeFileBytes(folder);
        for (size_t k : which) {
          const SReader& reader = readers[rows[k].reader];
          Lay(folder, rows[k], BytesFor(bytes, reader.extension));
          if (!reader.beside.empty()) {
            const std::string stem = rows[k].file.substr(0, rows[k].file.rfind('.'));
            WriteBytes(folder.File(stem + reader.beside), BytesFor(bytes, reader.beside));
          }
        }
        WriteBytes(folder.File("game.ios"), Game(ReadersGame(readers, rows, which, major)));
        const SRunResult run =
            RunProgram(folder, {"timeout", "-s", "KILL", "120", VANTOR_BINARY, "--save-dir", folder.File("save"),
                                "--max-frames", "3", "--no-frame-limit", folder.File("game.ios"), "-headless"});
        // Nothing in the save area was replaced or removed.
        for (size_t k : which) {
          struct stat info;
          const std::string save = folder.File("save/" + rows[k].file);
          const bool kept = lstat(save.c_str(), &info) == 0;
          if (rows[k].place == EPlace::kSaveFifo) {
            EXPECT_TRUE(kept && S_ISFIFO(info.st_mode)) << save;
          }
          if (rows[k].place == EPlace::kSaveSocket) {
            EXPECT_TRUE(kept && S_ISSOCK(info.st_mode)) << save;
          }
          if (rows[k].place == EPlace::kSaveFolder) {
            EXPECT_TRUE(kept && S_ISDIR(info.st_mode)) << save;
          }
        }
        return run;
      },
      [&](size_t k, const std::string& out, const std::string& err) {
        answers[rows[k].name] = AnswerOf(readers[rows[k].reader], out, err);
      });
}

TEST(BundleReaders, NothingButAFileInTheSaveAreaHidesTheBundlesFileAndNoFileAnswersAsMissing) {
  const std::vector<SReader> readers = Readers();
  std::map<std::string, std::string> answers;
  for (const int major : {1, 2}) AnswerRows(readers, major, answers);
  for (const SReader& reader : readers) {
    const std::string found = answers[reader.name + " found"], missing = answers[reader.name + " missing"];
    EXPECT_NE(found, missing) << reader.name << ": the test tells the two apart";
    for (const SPlace& place : Places()) {
      const std::string name = reader.name + " " + place.words;
      EXPECT_EQ(answers[name], AnswersAsFound(place.place) ? found : missing) << name;
    }
  }
}

// The files read at start from the bundle, the pads' mappings
// (gamecontrollerdb.txt) and the options file (options.ini, whose reading
// also sets up the extensions, "Expecting N extensions"): one name each a
// run, so a run a place, both files there.
TEST(BundleReaders, FilesReadAtStartAreFoundBehindAnythingInTheSaveArea) {
  const std::string game = "object reader visible 0\n" +
                           EventOf("create", Call("gamepad_get_hardware_mappings") +
                                                 "    call.i show_debug_message 1\n    popz.v\n") +
                           "end\nroom r0 width 32 height 24\n  instance reader 0 0\nend\n";
  std::map<EPlace, SRunResult> runs;
  for (const SPlace& place : Places()) {
    CTempFolder folder;
    fs::create_directories(folder.File("save"));
    Lay(folder, {place.words, 0, place.place, "gamecontrollerdb.txt"}, Bytes("file,pad,b:b1\n"));
    Lay(folder, {place.words, 0, place.place, "options.ini"}, Bytes("[iOS]\nFacebook=fb123\n"));
    WriteBytes(folder.File("game.ios"), Game(game));
    runs[place.place] =
        RunProgram(folder, {"timeout", "-s", "KILL", "120", VANTOR_BINARY, "--save-dir", folder.File("save"),
                            "--max-frames", "2", "--no-frame-limit", folder.File("game.ios")});
  }
  auto said = [](const SRunResult& run, const char* text) {
    return (run.out + run.err).find(text) != std::string::npos;
  };
  for (const SPlace& place : Places()) {
    SCOPED_TRACE(place.words);
    const SRunResult& run = runs[place.place];
    const SRunResult& like = runs[AnswersAsFound(place.place) ? EPlace::kFound : EPlace::kMissing];
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(said(run, "file,pad,platform:Windows,b:b1,"), AnswersAsFound(place.place)) << run.out << run.err;
    EXPECT_EQ(said(run, "Found ZTFacebookAppId: fb123"), AnswersAsFound(place.place)) << run.out << run.err;
    EXPECT_EQ(said(run, "Expecting 0 extensions"), said(like, "Expecting 0 extensions")) << run.out << run.err;
  }
}

// A game another starts (ztw_player_run) from a file of the bundle: b.ios
// prints "b ran" and ends; the starter starts it once (a file in the save
// area marks it) and, back, prints "back" and ends. The places answering as
// missing end as the missing game's run does.
TEST(BundleReaders, AGameStartedFromTheBundleIsFoundBehindAnythingInTheSaveArea) {
  const std::string started = "object b visible 0\n" +
                              EventOf("create", Print({Str("b ran")}) + Drop(Call("game_end"))) +
                              "end\nroom r0 width 32 height 24\n  instance b 0 0\nend\n";
  const std::string starter =
      "object l visible 0\n  event step\n" + Call("file_exists", {Str("ran")}) + "    conv.v.b\n    bf start\n" +
      Print({Str("back")}) + Drop(Call("game_end")) + "    b done\nstart:\n" +
      Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran")})})) +
      Drop(Call("ztw_player_run", {Str("b.ios"), Str("save_b")})) +
      "done:\n  end\nend\nroom r0 width 32 height 24\n  instance l 0 0\nend\n";
  std::map<EPlace, SRunResult> runs;
  for (const SPlace& place : Places()) {
    SCOPED_TRACE(place.words);
    CTempFolder folder;
    fs::create_directories(folder.File("save"));
    Lay(folder, {place.words, 0, place.place, "b.ios"}, Game(started));
    WriteBytes(folder.File("game.ios"), Game(starter));
    runs[place.place] =
        RunProgram(folder, {"timeout", "-s", "KILL", "120", VANTOR_BINARY, "--save-dir", folder.File("save"),
                            "--max-frames", "20", "--no-frame-limit", folder.File("game.ios")});
  }
  EXPECT_NE(runs[EPlace::kFound].out.find("b ran\n"), std::string::npos) << runs[EPlace::kFound].out;
  EXPECT_EQ(runs[EPlace::kMissing].out.find("b ran\n"), std::string::npos) << runs[EPlace::kMissing].out;
  for (const SPlace& place : Places()) {
    const SRunResult& run = runs[place.place];
    const SRunResult& like = runs[AnswersAsFound(place.place) ? EPlace::kFound : EPlace::kMissing];
    EXPECT_EQ(run.status, like.status) << place.words << "\n" << run.err.substr(0, 3000);
    EXPECT_EQ(run.out.find("b ran\n") != std::string::npos, AnswersAsFound(place.place))
        << place.words << "\n" << run.out;
    EXPECT_EQ(run.out.find("back\n") != std::string::npos, like.out.find("back\n") != std::string::npos)
        << place.words << "\n" << run.out;
  }
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
